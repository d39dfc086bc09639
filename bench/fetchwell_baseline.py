"""The baseline for the client's own cost: a plain-Python client that takes the same steps
as CLASS_Fetchwell for the two benchmarked operations, with the same look-ups."""

import json

import requests


def json_request(data):
    """The JSON request's body and its own five headers."""
    json_str = json.dumps(data, ensure_ascii=False, indent=2)
    payload = (json_str.replace("\n", "\r\n") + "\r\n").encode("utf-8")
    headers = {
        "Content-Type": "application/json",
        "Accept": "*/*",
        "User-Agent": "curl/7.81.0",
        "Content-Length": str(len(payload)),
        "Connection": "keep-alive",
    }
    return payload, headers


class PlainFetchwell:
    def __init__(self, timeout=30):
        self.session = requests.Session()
        self.ms_BaseURL = ""
        self.ms_LastResponseText = ""
        self.mb_LastSuccess = False
        self.mi_LastStatusCode = 0
        self.mb_Debug = False
        self.mi_Timeout = timeout
        self.OnResponse = None
        self.session.headers.update(
            {"User-Agent": "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/122.0.0.0 Safari/537.36"}
        )

    def ZOP_SetBaseURL(self, Pms_BaseURL):
        self.ms_BaseURL = Pms_BaseURL.rstrip("/")

    def _Internal_HandleResponse(self, resp):
        self.mi_LastStatusCode = resp.status_code
        self.ms_LastResponseText = resp.text
        self.mb_LastSuccess = resp.ok
        if self.mb_Debug:
            print(f"DEBUG [Status: {resp.status_code}] URL: {resp.url}")
        if self.OnResponse is None:
            return
        try:
            self.OnResponse(self, resp.status_code, resp.text)
        except Exception as e:
            if self.mb_Debug:
                print(f"DEBUG [Event Error]: {e}")

    def ZOP_GET(self, Pms_API, PmD_Params=None):
        url = f"{self.ms_BaseURL}/{Pms_API.lstrip('/')}"
        try:
            resp = self.session.get(url, params=PmD_Params, timeout=self.mi_Timeout)
            self._Internal_HandleResponse(resp)
            return resp.text
        except Exception as e:
            self.mb_LastSuccess = False
            return str(e)

    def ZOP_POST_JSON(self, Pms_API, PmD_Data, PmD_Headers=None):
        url = f"{self.ms_BaseURL}/{Pms_API.lstrip('/')}"
        payload, default_headers = json_request(PmD_Data)
        if PmD_Headers:
            default_headers.update(PmD_Headers)
        try:
            resp = self.session.post(url, data=payload, headers=default_headers, timeout=self.mi_Timeout)
            self._Internal_HandleResponse(resp)
            return resp.text
        except Exception as e:
            self.mb_LastSuccess = False
            self.ms_LastResponseText = str(e)
            return self.ms_LastResponseText
