// The environment as Windows keeps it: the process's own block, read with the
// system's call. The C runtime's getenv reads a copy that the runtime made when
// the process started, which misses what the host set since
// (SetEnvironmentVariable) and holds the values in the ANSI code page.
#include "environnement.h"

#include <windows.h>

#include <vector>

namespace dovrane::reseau
{

namespace
{
std::wstring enLarge (const char* texte)
{
    const int n = ::MultiByteToWideChar (CP_UTF8, 0, texte, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring large ((size_t) n, L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, texte, -1, large.data(), n);
    large.resize ((size_t) n - 1);
    return large;
}

std::string enUtf8 (const std::wstring& large)
{
    if (large.empty())
        return {};
    const int n = ::WideCharToMultiByte (CP_UTF8, 0, large.data(), (int) large.size(), nullptr, 0, nullptr, nullptr);
    std::string texte ((size_t) n, '\0');
    ::WideCharToMultiByte (CP_UTF8, 0, large.data(), (int) large.size(), texte.data(), n, nullptr, nullptr);
    return texte;
}
} // namespace

std::string lireEnvironnement (const char* nom)
{
    const auto nomLarge = enLarge (nom);
    std::vector<wchar_t> tampon (64);

    // The value may change between the two calls: ask again while it does not fit.
    for (;;)
    {
        const DWORD n = ::GetEnvironmentVariableW (nomLarge.c_str(), tampon.data(), (DWORD) tampon.size());

        if (n == 0)
            return {};   // not set (ERROR_ENVVAR_NOT_FOUND) or set to ""

        if (n < tampon.size())
            return enUtf8 (std::wstring (tampon.data(), n));

        tampon.resize (n);
    }
}

} // namespace dovrane::reseau
