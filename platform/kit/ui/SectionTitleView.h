#pragma once
// The header or footer a table makes for a section that has a title and no
// view of its own: a grey bar with bold text in a plain table, grey text above
// (a header) or below (a footer) the rows in a grouped one.

#include <memory>
#include <string>

#include "platform/kit/ui/View.h"

namespace kit {

class Label;

class SectionTitleView : public View {
public:
    SectionTitleView(const std::string& title, bool plain, bool header);

    void layoutSubviews() override;

private:
    std::shared_ptr<Label> label_;
    bool plain_, header_;
};

}  // namespace kit
