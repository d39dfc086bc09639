// The docstring of TWebModule.add_action: how the three ways of registering look in use.
#include "routing/operations.h"

namespace pathmoor {

// module.cpp passes this text as add_action's doc, so it is what help() shows at run time. The
// header's extern declaration must stay included: a namespace-scope const is otherwise local to
// its file and module.cpp would not link. The adjacent literals join into one string, so each line
// needs its own `\n`. The second and third examples can leave out the handler because the
// signature defaults func to None.
const char* const kAddActionUsage =
    "新增一個 Web Action（路徑 + HTTP 方法 + 處理函式）。\n"
    "\n"
    "模組更新後，既有的程式碼完全不必修改，照常運作；\n"
    "新的寫法（裝飾器 + 自動掃描）可以和舊寫法並存使用。\n"
    "\n"
    "用法範例：\n"
    "\n"
    "    from Pathmoor import TWebModule\n"
    "\n"
    "    web_module = TWebModule()\n"
    "\n"
    "    def on_hello(sender, req, res):\n"
    "        res.Content = \"<h1>你好</h1>\"\n"
    "\n"
    "    def on_status(sender, req, res):\n"
    "        res.ContentType = \"application/json\"\n"
    "        res.Content = '{\"status\": \"ok\"}'\n"
    "\n"
    "    # 1. 舊寫法：處理函式當第四個參數傳入，立即註冊並傳回 TWebActionItem\n"
    "    web_module.add_action(\"hello\", \"/hello\", \"GET\", on_hello)\n"
    "    web_module.add_action(\"status\", \"/status\", \"GET\", on_status)\n"
    "\n"
    "    # 2. 不給處理函式：只傳回一個裝飾器，不會註冊任何東西\n"
    "    tag_echo = web_module.add_action(\"echo\", \"/echo\", \"POST\")\n"
    "\n"
    "    # 3. 新寫法：當裝飾器使用，替函式打上標籤\n"
    "    class MyActions:\n"
    "        @web_module.add_action(\"save\", \"/save\", \"post\")\n"
    "        def on_save(self, sender, req, res):\n"
    "            res.Content = \"已儲存：\" + req.Content\n"
    "\n"
    "    # 打了標籤的方法要再交給 register_class_actions 才會註冊\n"
    "    web_module.register_class_actions(MyActions())\n";

}  // namespace pathmoor
