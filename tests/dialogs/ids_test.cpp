// Control ids of the dialogs: distinct from each other and from the fixed socket ids.
#include <gtest/gtest.h>

#include <set>

#include "ui/comm_progress.h"
#include "ui/connect_dialog.h"
#include "ui/setup_dialog.h"

TEST(DialogIds, AreDistinctAndAvoidTheSocketIds) {
    // An id left out of this list is never checked, so a new control id of these dialogs belongs
    // here.
    const long ids[] = {
        frameConnectDlg::ID_TEXTCTRL1,
        frameConnectDlg::ID_CHOICE_INTERFACE,
        frameConnectDlg::ID_CHOICE_GATEWAY,
        frameConnectDlg::ID_TEXTCTRL_IP,
        frameConnectDlg::ID_TEXTCTRL_DEST_PORT,
        frameConnectDlg::ID_TEXTCTRL2,
        frameConnectDlg::ID_CHECKBOX_SEND_TO_ORVEX,
        frameConnectDlg::ID_STATICTEXT1,
        frameConnectDlg::ID_BUTTON_OK,
        frameConnectDlg::ID_BUTTON_CANCEL,
        frameConnectDlg::ID_PANEL1,
        SetupDlg::ID_STATICTEXT1,
        SetupDlg::ID_TEXTCTRL1,
        SetupDlg::ID_STATICTEXT2,
        SetupDlg::ID_SPINCTRLINTERVAL,
        SetupDlg::ID_CHECKBOX_MYSQL_ENABLE,
        SetupDlg::ID_STATICTEXT4,
        SetupDlg::ID_TEXTCTRL_MYSQL_HOST,
        SetupDlg::ID_STATICTEXT3,
        SetupDlg::ID_TEXTCTRL_MYSQL_PORT,
        SetupDlg::ID_STATICTEXT5,
        SetupDlg::ID_TEXTCTRL2,
        SetupDlg::ID_STATICTEXT6,
        SetupDlg::ID_TEXTCTRL_MYSQL_PW,
        SetupDlg::ID_STATICTEXT7,
        SetupDlg::ID_TEXTCTRL_MYSQL_DB,
        SetupDlg::ID_STATICTEXT8,
        SetupDlg::ID_BUTTON_OK,
        SetupDlg::ID_BUTTON_CANCEL,
        SetupDlg::ID_PANEL1,
        comm_progress::ID_STATICTEXT1,
    };
    // insert reports false in .second when the id is already present, so a duplicate fails with
    // its value printed.
    std::set<long> seen;
    for (long id : ids) {
        EXPECT_TRUE(seen.insert(id).second) << id;
        // Being positive also rules out wxID_ANY, which is -1.
        EXPECT_GT(id, 0);
        // Holds for ids below 1276 or above 1278: 1276, 1277 and 1278 each fail, while 1275 and
        // 1279 pass.
        EXPECT_TRUE(id < 1276 || id > 1278) << id;
    }
}
