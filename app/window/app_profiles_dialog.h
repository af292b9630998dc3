#pragma once
// The application profiles dialog: the rules in order, added from the running
// windows or typed, each with its profile; reordered and removed. Black,
// white and orange like the advanced page's lists, in the interface language.

#include <QDialog>
#include <vector>

#include "config/app_profiles.h"
#include "config/language.h"
#include "ui/app_rules_editor.h"
#include "ui/focused_app.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace pelorix {

class AppProfilesDialog : public QDialog {
    Q_OBJECT
  public:
    // setupHint: what the desktop still needs for the rules to see the
    // window in front, shown above the list; empty when nothing.
    AppProfilesDialog(Language language, std::vector<AppRule> rules,
                      const std::vector<FocusedApp>& running, QWidget* parent = nullptr,
                      const QString& setupHint = {});

    // The list as edited (what OK stores).
    const std::vector<AppRule>& rules() const { return editor_.rules(); }

    // The controls, for tests and accessibility.
    QListWidget* ruleList() const { return list_; }
    QComboBox* kindBox() const { return kind_; }
    QComboBox* nameBox() const { return name_; }
    QComboBox* profileBox() const { return profile_; }  // the new rule's
    QComboBox* selectedProfileBox() const { return selectedProfile_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }
    QPushButton* removeButton() const { return remove_; }

  private:
    void Refill(int select);
    void OnSelectionChanged();
    void FillSuggestions();
    int Selected() const;

    Language language_;
    AppRulesEditor editor_;
    std::vector<AppSuggestion> suggestions_;
    std::vector<FocusedApp> running_;
    QListWidget* list_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* name_ = nullptr;
    QComboBox* profile_ = nullptr;
    QComboBox* selectedProfile_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace pelorix
