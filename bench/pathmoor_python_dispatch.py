"""The dispatch a user would otherwise write in Python: the same steps as
TWebModule._dispatch over the same records, as the baseline of bench_pathmoor.py."""

import Pathmoor


async def python_dispatch(web, request):
    body = await request.body()
    text = body.decode()
    req = Pathmoor.TWebRequest(request, content=text)
    res = Pathmoor.TWebResponse()
    path = req.PathInfo
    method = req.Method
    found = None
    for item in web.Actions:
        if item.PathInfo == path and item.Method == method:
            found = item
            break
    if found is not None and found.OnAction:
        found.OnAction(None, req, res)
        return Pathmoor.Response(content=res.Content, media_type=res.ContentType, status_code=res.StatusCode)
    for item in web.Actions:
        if item.PathInfo == path:
            return Pathmoor.Response(content='{"error": "Method Not Allowed"}', status_code=405,
                                     media_type="application/json")
    return Pathmoor.Response(content="<h1>404 Not Found</h1>", status_code=404, media_type="text/html")
