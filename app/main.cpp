#include "app/form1.h"
#include "platform/window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form;
    ShowCentred(form);
    return app.exec();
}
