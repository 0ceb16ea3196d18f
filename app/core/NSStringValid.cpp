/*
 * Tests text against one anchored pattern, built on the first call and reused.
 */
#include "app/core/NSStringValid.h"

#include "platform/kit/text/Regex.h"

bool NSStringValid::isChinese(std::string_view text) {
    static const kit::Regex chinese("(^[一-龥]+$)");
    return chinese.matches(text);
}
