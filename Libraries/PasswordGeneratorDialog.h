// Random passwords and text hashes, and the SHA-1 of a file checked against a pasted digest.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStoredTextList;

class TPasswordGeneratorForm : public QDialog
{
public:
    explicit TPasswordGeneratorForm(QWidget *parent = nullptr);
    ~TPasswordGeneratorForm() override;

    // Password mode with an empty file name, the file's hash otherwise; returns when the dialog
    // closes, its edit box wiped. Shown: "Failed to show the password generator dialog."
    void Dialog(const std::string &fileName);
    // The settings of section "PasswordGenerator" of the options text file.
    void ReadSettings(const TStoredTextList &list);
    void WriteSettings(TStoredTextList &list) const;

    // Overwrites the edit box's text in place, then empties it.
    void WipeEditText();
    // "Generate &10" (1), "Generate &20" (2), "Generate &40" (0). Shown: "Failed to generate
    // password." when the system's random generator fails (the edit box stays empty).
    void GenerateRandom(int lengthCode);
    // "Generate &hash": the typed text's hash, or the file's hash compared with the typed one.
    void GenerateHash();
    // Escape and "&Cancel": while a file is hashed they stop it, and the dialog closes after.
    void reject() override;

    // Opens the help page at a context; the main window sets it.
    static void (*OnHelp)(int context);

    QGroupBox *PasswordGroup;
    QLineEdit *PasswordEdit;
    QLabel *HintLabel;
    QPushButton *Generate10Button;
    QPushButton *Generate20Button;
    QPushButton *Generate40Button;
    QPushButton *GenerateHashButton;
    QComboBox *HashAlgorithmComboBox;
    QComboBox *HashIterationsComboBox;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    // The file of file hash mode; empty in password mode.
    std::string hashFile;
    // Set by "&Cancel" while a file is hashed.
    bool stopHashing = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetModeTexts();
    static bool HashProgress(void *dialog, std::uint64_t done);
    bool Hashing = false;
    bool CancelAfterHashing = false;
};

extern TPasswordGeneratorForm *PasswordGeneratorForm;
