// YKPlayerSurvey: asks the player once for a gender or an age and reports the answer as an analytics event.
#pragma once

#include <functional>
#include <string>

#include "framework/widgets/QDLayer.h"

class QDLayerJson;
class YKModalDialog;

class YKPlayerSurvey : public QDLayer {
public:
    enum YKSurveyType {
        YKSurveyTypeGender = 1,
        YKSurveyTypeAgeGirls = 2,
        YKSurveyTypeAgeKids = 3,
    };
    typedef std::function<void()> DoneCallback;

    // done at once when the kind was answered already; otherwise the survey (null when it cannot be made).
    static YKPlayerSurvey* showGenderDialog(const DoneCallback& done, eng::Node* parent, int z);
    static YKPlayerSurvey* showAgeDialogGirls(const DoneCallback& done, eng::Node* parent, int z);
    static YKPlayerSurvey* showAgeDialogKids(const DoneCallback& done, eng::Node* parent, int z);
    // Added to parent (the running scene when null) at z and shown; null when init fails.
    static YKPlayerSurvey* showDialog(int type, const DoneCallback& done, eng::Node* parent, int z);
    // The setting that records the kind as answered; null for an unknown type.
    static const char* answeredKey(int type);

    bool init(int type, const DoneCallback& done);
    void show();
    void closeMe();

    int getType() const { return type; }
    QDLayerJson* getLayerJson() const { return layout; }
    YKModalDialog* getDialog() const { return dialog; }

protected:
    YKPlayerSurvey() = default;
    using QDLayer::init;
    void installGenderHandlers();
    void installAgeHandlers();
    void onGender(eng::Node* node);
    void onAgeKey(eng::Node* node);
    void answered();

    int type = 0;
    DoneCallback done;
    QDLayerJson* layout = nullptr;
    YKModalDialog* dialog = nullptr;
};
