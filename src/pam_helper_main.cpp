// brightfolio-pam-helper: checks one login password with PAM (service "brightfolio")
// for the user who runs it, and ends. The guard of a protected run starts it for each
// attempt, so that PAM's modules run outside the process that holds the screen.
// Standard input: the typed text, ended by a newline or the end of the input; nothing
// comes on the command line or in the environment. Standard output: one line,
// "brightfolio-pam: right" or "brightfolio-pam: wrong". The text is wiped before the
// answer is written. pam_unix checks through its own setuid helper when not root.
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kLongest = 4096;
char gTyped[kLongest + 1];

void WipeTyped() {
  volatile char* p = gTyped;
  for (size_t i = 0; i < sizeof gTyped; ++i) p[i] = 0;
}

// The typed text, up to a newline or the end of the input; false when it is longer
// than any entry.
bool ReadTyped() {
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(0, gTyped + got, kLongest - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
    if (std::memchr(gTyped, '\n', got) || got == kLongest) break;
  }
  char* end = static_cast<char*>(std::memchr(gTyped, '\n', got));
  if (!end && got == kLongest) return false;
  if (end) *end = 0;
  gTyped[end ? size_t(end - gTyped) : got] = 0;
  return true;
}

// Hidden prompts get the typed text; anything else asked is not answered.
int Converse(int n, const pam_message** msg, pam_response** resp, void*) {
  if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* r = static_cast<pam_response*>(std::calloc(size_t(n), sizeof(pam_response)));
  if (!r) return PAM_BUF_ERR;
  for (int i = 0; i < n; ++i) {
    switch (msg[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        r[i].resp = ::strdup(gTyped);
        if (!r[i].resp) goto fail;
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: break;
      default: goto fail;
    }
  }
  *resp = r;
  return PAM_SUCCESS;
fail:
  for (int i = 0; i < n; ++i)
    if (r[i].resp) {
      std::memset(r[i].resp, 0, std::strlen(r[i].resp));
      std::free(r[i].resp);
    }
  std::free(r);
  return PAM_CONV_ERR;
}

bool Check() {
  const passwd* pw = ::getpwuid(::getuid());
  if (!pw || !pw->pw_name) return false;
  const pam_conv conv{Converse, nullptr};
  pam_handle_t* h = nullptr;
  if (::pam_start("brightfolio", pw->pw_name, &conv, &h) != PAM_SUCCESS) return false;
  int rc = ::pam_authenticate(h, 0);
  const bool right = rc == PAM_SUCCESS;
  // A Kerberos ticket and the like renewed, as other lockers do; its failure does not
  // make the password wrong.
  if (right) ::pam_setcred(h, PAM_REFRESH_CRED);
  ::pam_end(h, rc);
  return right;
}

}  // namespace

int main() {
  // Nobody reads the text from this process's memory or its core.
  ::prctl(PR_SET_DUMPABLE, 0);
  ::mlock(gTyped, sizeof gTyped);
  const bool right = ReadTyped() && Check();
  WipeTyped();
  const char* answer = right ? "brightfolio-pam: right\n" : "brightfolio-pam: wrong\n";
  const size_t len = std::strlen(answer);
  return ::write(1, answer, len) == ssize_t(len) ? 0 : 1;
}
