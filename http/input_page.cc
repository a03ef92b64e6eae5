/*
 * Builds the input page at compile time as one string with no line breaks, joined from adjacent
 * literals, and serves it unchanged. InputPageHtml exposes the bytes without their terminator.
 * SendInputPage copies the page into the response's content text and sends it at once.
 */
#include "http/input_page.h"

namespace vokra::http {

namespace {

// The page as one line, piece by piece; the fixed pieces hold 1493 bytes.
constexpr char kInputPage[] =
    // 1
    "<html><head><title>VOKRA - Version Nov. 2012</title><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"/><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"></head>"
    // 2
    "<body bgcolor=\"#FFFFFF\" text=\"#000000\"><FORM Name=FI METHOD=POST ACTION=\"type\"><table border=\"0\">"
    // 3
    "<tr bgcolor=\"#D9D9FF\"><td colspan=\"3\"><div align=\"center\">        <h2><font face=\"tahoma\"><b><font color=\"#33288E\">VOKRA<br/>Talk to me!</font></b></font></h2>      </div></td></tr>"
    // 4
    "<tr><td colspan=\"3\"></td></tr>"
    // 5
    "<tr><td><div align=\"center\"><font face=\"tahoma\"><font></font></font></div></td><td>      <div align=\"center\"><font face=\"tahoma\"><font color=\"#416CA3\"><b><font color=\"#E8772D\">         Speak on the tool of your smart phone<br/>        </font></b>"
    // 6
    "<font color=\"#E8772D\"><font><TEXTAREA cols=30 rows=14 class=\"FORM1\" name=\"typedtext\"></TEXTAREA><br/><input type=\"submit\" name=\"ACTION\" value=\">> Type this text on my PC <<\"><font><br/></font></font></font></font></font><br/></div></td><td><div align=\"center\"><font face=\"tahoma\"><font></font></font></div></td></tr>"
    // 7
    "<tr><td><div align=\"center\"><font face=\"tahoma\"><font></font></font></div></td><td><div align=\"center\"><font face=\"tahoma\"><font></font></font></div></td><td><div align=\"center\"><font face=\"tahoma\"><font></font></font></div></td></tr>"
    // 8
    "<tr bgcolor=\"#D9D9FF\"><td colspan=\"3\">      <div align=\"center\"><font face=\"tahoma\" size=\"2\">"
    // 9, the footer line
    "VOKRA, oct. 2012 - dictate on your phone, it types on your PC"
    // 10
    "</font></div></td></tr></table></form></body></html>";

}  // namespace

// sizeof counts the terminating NUL, so subtracting 1 leaves exactly the page bytes.
const std::string_view InputPageHtml(kInputPage, sizeof kInputPage - 1);

// The request is ignored because the page never varies. SendNow computes Content-Length from the
// text and sends headers and body in one step; a HEAD response gets only the headers.
void SendInputPage(HttpRequest& /*request*/, HttpResponse& response) {
  response.content_text.assign(InputPageHtml);
  response.SendNow();
}

}  // namespace vokra::http
