#include "net/TokenCompare.h"

namespace wendlark {

bool tokensMatch(QByteArrayView given, QByteArrayView token)
{
    // The length of the token is no secret; its bytes are.
    if (token.isEmpty() || given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

} // namespace wendlark
