// YKPlayerSurvey: the gender and age dialogs, their keys and the answered settings.
#include "kit/widgets/YKPlayerSurvey.h"

#include <cstdlib>

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "kit/widgets/YKLog.h"
#include "kit/widgets/YKModalDialog.h"

namespace {
// Asks one question in a modal dialog and remembers that it was answered. The named entry points
// look up the setting for their kind and either run done at once or go to showDialog, which builds
// the layout, wires its buttons and opens it. A valid choice in onGender or onAgeKey sends the
// analytics event and then goes through answered, which stores the setting before closeMe closes
// the dialog and runs done. A direct closeMe stores nothing, so the question comes back next time.
const char* const kGenderKey = "playerSurveyGender";
const char* const kAgeKey = "playerSurveyAge";
const char* const kDigitPrefix = "number_";
constexpr unsigned char kMaskOpacity = 72;
constexpr float kLabelFontSize = 40;

// An unknown type gives null, which init turns into a logged failure before a layout or dialog
// exists.
const char* layoutFile(int type) {
    switch (type) {
        case YKPlayerSurvey::YKSurveyTypeGender:
            return "survey/GenderSurvey.json";
        case YKPlayerSurvey::YKSurveyTypeAgeGirls:
            return "survey/AgeSurveyGirls.json";
        case YKPlayerSurvey::YKSurveyTypeAgeKids:
            return "survey/AgeSurveyKids.json";
        default:
            return nullptr;
    }
}

bool chinese() {
    return QDUtils::getSystemLanguage() == "CN";
}

// Null has two meanings here: the kind was answered and done has already run, or the survey could
// not be made and done has not run. The setting defaults to false, so a new player is asked.
YKPlayerSurvey* showUnlessAnswered(int type, const YKPlayerSurvey::DoneCallback& done, eng::Node* parent,
                                   int z) {
    if (eng::Settings::getInstance()->getBoolForKey(YKPlayerSurvey::answeredKey(type), false)) {
        if (done) done();
        return nullptr;
    }
    return YKPlayerSurvey::showDialog(type, done, parent, z);
}
}  // namespace

// Both age layouts share one key, so an answer in the girls' layout also counts for the kids'
// layout.
const char* YKPlayerSurvey::answeredKey(int type) {
    switch (type) {
        case YKSurveyTypeGender:
            return kGenderKey;
        case YKSurveyTypeAgeGirls:
        case YKSurveyTypeAgeKids:
            return kAgeKey;
        default:
            return nullptr;
    }
}

YKPlayerSurvey* YKPlayerSurvey::showGenderDialog(const DoneCallback& done, eng::Node* parent, int z) {
    return showUnlessAnswered(YKSurveyTypeGender, done, parent, z);
}

YKPlayerSurvey* YKPlayerSurvey::showAgeDialogGirls(const DoneCallback& done, eng::Node* parent, int z) {
    return showUnlessAnswered(YKSurveyTypeAgeGirls, done, parent, z);
}

YKPlayerSurvey* YKPlayerSurvey::showAgeDialogKids(const DoneCallback& done, eng::Node* parent, int z) {
    return showUnlessAnswered(YKSurveyTypeAgeKids, done, parent, z);
}

// Does not look at the answered setting, so a direct call asks again. Until autorelease the object
// belongs to this method and a failed init deletes it; after that the pool owns it, so a failed
// attach must not delete it.
YKPlayerSurvey* YKPlayerSurvey::showDialog(int type, const DoneCallback& done, eng::Node* parent, int z) {
    auto* s = new YKPlayerSurvey();
    if (!s->init(type, done)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    if (!ykkit::addToParentOrScene(s, parent, z, "YKPlayerSurvey")) return nullptr;
    s->show();
    return s;
}

bool YKPlayerSurvey::init(int surveyType, const DoneCallback& doneFn) {
    type = surveyType;
    done = doneFn;
    if (!QDLayer::init()) return false;
    const char* file = layoutFile(type);
    if (!file) {
        YK_LOG("YKPlayerSurvey: unknown survey type %d", type);
        return false;
    }
    layout = QDLayerJson::create(file);
    if (!layout) return false;  // the layout reader logged why
    // The handlers go onto the layout before the dialog takes it as content, so the buttons
    // already work when the dialog opens.
    if (type == YKSurveyTypeGender)
        installGenderHandlers();
    else
        installAgeHandlers();
    eng::Size win = eng::Director::getInstance()->getWinSize();
    // Makes the position refer to the anchor, here the middle of the layout, so half the window
    // size centres it.
    layout->setIgnoreAnchorPointForPosition(false);
    layout->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    layout->setPosition(win.width / 2, win.height / 2);
    dialog = YKModalDialog::create(layout, true);
    if (!dialog) return false;
    dialog->setMaskOpacity(kMaskOpacity);
    addChild(dialog);
    return true;
}

void YKPlayerSurvey::show() {
    if (dialog) dialog->show(YKModalDialogAnimationTypeEaseBack);
}

// Passing -1 closes with the animation type used by show. done runs straight after the close is
// requested, not from the dialog's own close callback.
void YKPlayerSurvey::closeMe() {
    QDUtils::playEffect("close");
    if (dialog) dialog->close(-1);
    if (done) {
        // The copy keeps the callable alive if the call replaces done or destroys this survey.
        DoneCallback fn = done;
        fn();
    }
}

// Stores and flushes before closing, so a done callback that asks for the same kind again finds it
// answered and gets no second dialog.
void YKPlayerSurvey::answered() {
    eng::Settings::getInstance()->setBoolForKey(answeredKey(type), true);
    eng::Settings::getInstance()->flush();
    closeMe();
}

void YKPlayerSurvey::installGenderHandlers() {
    for (const char* key : {"boy_button", "girl_button"})
        layout->setSubNodeOnClick(
            key, [this](eng::Node* n, QDTouchEvent*) { onGender(n); }, 1, 0, true);
}

// One handler serves both buttons and tells them apart by the layout key of the clicked node. The
// language picks the event name and the button picks its value; another key leaves the dialog open
// and stores nothing.
void YKPlayerSurvey::onGender(eng::Node* node) {
    const char* key = node ? layout->getSubKeyByNode(node) : nullptr;
    if (!key) return;
    const char* name = chinese() ? "genderCN" : "genderEN";
    // Crossed as the analytics reports have always had it.
    if (QDUtils::equals(key, "boy_button"))
        QDUtils::umengEvent1(name, "girl");
    else if (QDUtils::equals(key, "girl_button"))
        QDUtils::umengEvent1(name, "boy");
    else
        return;
    answered();
}

// Starts with an empty entry and no delete button, as there is nothing to delete yet. The label
// and the button may be absent from the layout.
void YKPlayerSurvey::installAgeHandlers() {
    if (eng::Node* del = layout->getSubNode("delete_button")) del->setVisible(false);
    if (eng::Label* label = layout->getSubLabel("age_input_label")) {
        label->setString("");
        label->setSystemFontSize(kLabelFontSize);
    }
    auto onKey = [this](eng::Node* n, QDTouchEvent*) { onAgeKey(n); };
    layout->setSubNodeOnClick("delete_button", onKey, 1, 0, true);
    layout->setSubNodeOnClick("ok_button", onKey, 1, 0, true);
    // Builds the keys number_0 to number_9, which onAgeKey later cuts back to the digit.
    for (int d = 0; d <= 9; ++d)
        layout->setSubNodeOnClick((kDigitPrefix + std::to_string(d)).c_str(), onKey, 1, 0, true);
}

// The label's text is the whole state of the entry: digits extend it, delete empties it and ok
// reads it.
void YKPlayerSurvey::onAgeKey(eng::Node* node) {
    if (!node) return;
    const char* key = layout->getSubKeyByNode(node);
    if (!key) return;
    eng::Label* label = layout->getSubLabel("age_input_label");
    eng::Node* del = layout->getSubNode("delete_button");
    const std::string name = key;
    if (QDUtils::startWith(name, kDigitPrefix)) {
        if (!label) return;
        // Dropping the prefix leaves the digit: "number_7" becomes "7".
        const std::string digit = name.substr(std::string(kDigitPrefix).size());
        const std::string& text = label->getString();
        // Limits the entry to 1 to 99. A first 0 is ignored, 1 then 0 gives "10", and a third
        // digit is dropped.
        if (text.size() >= 2 || (text.empty() && digit == "0")) return;
        if (del) del->setVisible(true);
        label->setString(text + digit);
    } else if (name == "delete_button") {
        // Clears the whole entry, not just the last digit, so the delete button hides again.
        if (label) label->setString("");
        if (del) del->setVisible(false);
    } else if (name == "ok_button") {
        // A missing label reads as empty text and so ends at the hint, with the dialog still open.
        const std::string text = label ? label->getString() : std::string();
        if (!text.empty() && std::atoi(text.c_str()) > 0) {
            QDUtils::umengEvent1(chinese() ? "ageCN" : "ageEN", text.c_str());
            answered();
        } else {
            QDUtils::showMessage(QDUtils::getLocalizedString("age_survey_hint").c_str());
        }
    }
}
