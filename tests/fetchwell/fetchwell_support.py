"""Stand-ins for the tests where the exact session call matters more than the wire."""

import requests


def canned_response(status=200, body=b"canned", url="http://canned.test/", content_type="text/plain"):
    """A real requests.Response, filled as the transport adapter would fill it."""
    response = requests.Response()
    response.status_code = status
    response._content = body
    response.url = url
    response.encoding = "utf-8"
    response.headers["Content-Type"] = content_type
    return response


class RecordingSession:
    """Stands in for the client's session where the test is about the exact call: which
    method, which positional and keyword arguments, in which order."""

    def __init__(self, response=None):
        self.calls = []
        self.response = response if response is not None else canned_response()

    def get(self, *args, **kwargs):
        self.calls.append(("get", args, list(kwargs.items())))
        return self.response

    def post(self, *args, **kwargs):
        self.calls.append(("post", args, list(kwargs.items())))
        return self.response
