// kivobsl: the desktop firmware updater.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "app/gui/main_window.h"
#include "app/gui/web_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KivoBSL"));
  QApplication::setApplicationVersion(QStringLiteral(KIVO_FILE_VERSION));

  // The toolkit has taken its own options out of argv by now.
  kivo::gui::MainWindowOptions options;
  for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);

  try {
    kivo::gui::MainWindow window(std::move(options));
    new kivo::gui::WebServices(window);  // frmWeb and the newer-version check, owned by the window
    window.show();
    return app.exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QStringLiteral("KivoBSL"), QString::fromUtf8(error.what()));
    return 1;
  }
}
