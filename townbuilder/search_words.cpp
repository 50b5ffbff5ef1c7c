#include "townbuilder/search_words.h"

namespace townbuilder {

Card directoryCard(int id, const char* title, const char* rubric, const char* street, const char* number,
                   const char* phone, const char* memo) {
    Card c;
    c.Id = id;
    c.Title = QString::fromUtf8(title);
    c.Memo = QString::fromUtf8(memo);
    c.Rubrics = {QString::fromUtf8(rubric)};
    Address a{.Street = QString::fromUtf8(street), .Number = QString::fromUtf8(number)};
    if (*phone != '\0') a.Phones = {Phone{.Phone = QString::fromUtf8(phone)}};
    c.Addresses = {std::move(a)};
    return c;
}

} // namespace townbuilder
