#pragma once
// Where a store's web sign-in hands back its one-time code, judged by the parsed address: the
// scheme, host and port (and the path) of the pages the sign-in really uses, never a text
// anywhere in the address. Any page reached in the view (a pop-up, a link) could otherwise carry
// a code of someone else's account and sign the user in to it.

#include <QString>
#include <QUrl>
#include <optional>

namespace vt::pcgames {

// The pages one store's sign-in goes through.
struct LoginPages {
    QString store;
    // The sign-in page "pcgames.loginUrl" answered.
    QUrl page;
    // GOG: the success page, the decoded "redirect_uri" of the sign-in page.
    QUrl gogSuccess;
    // Epic: the account host its sign-in page hands over to.
    QUrl epicAccount;

    static LoginPages of(const QString& store, const QString& pageAddress);
};

// What an address carries for the store's sign-in.
struct FoundCode {
    // The code, when the address holds it.
    QString code;
    // Epic's redirect page: the code is in the page's text (epicPageCode).
    bool inPage = false;
};

// Epic's account host: VANTREL_ENDPOINT_EPIC_ACCOUNT, else the public one.
QString epicAccountAddress();

// The code, or where to read it, of an address the view went to; none for any other address
// (one that doesn't parse, another host, another page, an empty code).
std::optional<FoundCode> codeAt(const LoginPages& pages, const QString& address);

// The "authorizationCode" of Epic's redirect page's text (a JSON object); empty when the text
// isn't that.
QString epicPageCode(const QString& pageText);

} // namespace vt::pcgames
