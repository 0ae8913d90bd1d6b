/*
 * Turns errno values into short Polish phrases for messages. The switch over the number holds the
 * wording; the std::error_code overload passes its value to the same switch when the category
 * shows that it is an errno, and otherwise returns the category's own message. The fixed phrases
 * start in lower case and have no full stop, so they fit inside a caller's sentence.
 */
#include "host/runtime/system_error.h"

#include <cerrno>
#include <cstring>

namespace rt {

std::string systemErrorText(int err) {
  switch (err) {
    case 0:
      return "brak błędu";
    case EPERM:
      return "operacja niedozwolona";
    case ENOENT:
      return "nie ma takiego pliku ani folderu";
    case EIO:
      return "błąd wejścia-wyjścia (odczytu lub zapisu na dysku)";
    case EBADF:
      return "niepoprawny uchwyt pliku";
    case ENOMEM:
      return "brak pamięci";
    case EACCES:
      return "brak uprawnień";
    case EBUSY:
      return "urządzenie lub zasób jest zajęty";
    case EEXIST:
      return "plik już istnieje";
    case EXDEV:
      return "plik i cel są na różnych systemach plików";
    case ENOTDIR:
      return "to nie jest folder";
    case EISDIR:
      return "to jest folder, a nie plik";
    case EINVAL:
      return "niepoprawny argument";
    case EMFILE:
    case ENFILE:
      return "za dużo otwartych plików";
    case EFBIG:
      return "plik jest za duży";
    case ENOSPC:
      return "brak miejsca na dysku";
    case EROFS:
      return "system plików jest tylko do odczytu";
    case EMLINK:
      return "za dużo dowiązań";
    case ENAMETOOLONG:
      return "za długa nazwa pliku";
    case ENOTEMPTY:
      return "folder nie jest pusty";
    case ELOOP:
      return "za dużo poziomów dowiązań symbolicznych";
    case EAGAIN:
      return "zasób jest chwilowo niedostępny";
    case EDQUOT:
      return "przekroczono przydział miejsca na dysku";
    case ETXTBSY:
      return "plik jest w użyciu";
    case ECONNREFUSED:
      return "połączenie odrzucone";
    case ETIMEDOUT:
      return "przekroczono czas oczekiwania";
    default:
      // The number stays beside the system's text, which may not be Polish: an unlisted errno 32
      // ends in "(błąd 32)".
      return std::string(std::strerror(err)) + " (błąd " + std::to_string(err) + ")";
  }
}

std::string systemErrorText(const std::error_code& ec) {
  // On POSIX both categories carry errno values; another category numbers its errors in its own
  // way, so its value would pick an unrelated phrase.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return systemErrorText(ec.value());
  }
  return ec.message();
}

}  // namespace rt
