// kivobsl-websim: a stand-in for the maker's web service on the loopback
// interface, for trying and testing the newer-version check and the feedback form.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include <unistd.h>

#include "web/websim/websim_server.h"

namespace {

// Printed to stdout on --help, and to stderr after the message for a bad argument.
constexpr char kUsage[] =
    "usage: kivobsl-websim [--port N] [--root DIR] [--store DIR] [--delay MS]\n"
    "                      [--post-delay MS] [--fail | --fail-posts] [--no-completed]\n"
    "                      [--trickle MS | --endless] [--drop-posts]\n"
    "                      [--exit-with-parent]\n"
    "  --port N        listen on 127.0.0.1:N (default: a free port)\n"
    "  --root DIR      serve GET /versionfinder/NAME from DIR/NAME\n"
    "  --store DIR     store each feedback post in DIR/post-0001, post-0002, ...\n"
    "                  (post.json with the fields in order, files/ with the files)\n"
    "  --delay MS      wait MS milliseconds before every answer\n"
    "  --post-delay MS wait MS milliseconds more before answering a feedback post\n"
    "  --fail          answer every request with 500 Internal Server Error\n"
    "  --fail-posts    answer feedback posts with 500 Internal Server Error\n"
    "  --no-completed  accept feedback posts without answering \"Script Completed\"\n"
    "  --trickle MS    answer with one byte every MS milliseconds, without end\n"
    "  --endless       answer with a body that never ends\n"
    "  --drop-posts    store feedback posts, then close without answering\n"
    "  --exit-with-parent  end when the program that started this one ends\n"
    "The first output line names the address; then one line per request.\n";

// Each line is flushed at once, so a process reading this output through a pipe sees the address
// and the request lines as they happen.
void Say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  kivo::websim::WebSimOptions options;
  bool exitWithParent = false;
  // mid(1) drops the program's own name.
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Takes the next argument as this option's value. When none is left it returns false, so the
    // else-if chain falls through to the bad-argument branch.
    auto value = [&](QString* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    QString text;
    bool ok = true;
    if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == QStringLiteral("--port") && value(&text)) {
      // A text that is not a number from 0 to 65535 fails the conversion and ends the program
      // below.
      options.port = text.toUShort(&ok);
    } else if (a == QStringLiteral("--root") && value(&text)) {
      options.root = QDir(text).absolutePath();
    } else if (a == QStringLiteral("--store") && value(&text)) {
      options.store = QDir(text).absolutePath();
      // The store folder is created now, so a folder that cannot be made is reported at start-up,
      // not at the first post.
      ok = QDir().mkpath(options.store);
    } else if (a == QStringLiteral("--delay") && value(&text)) {
      options.delayMs = text.toInt(&ok);
      // Negative delays are refused; 0 means no wait.
      ok = ok && options.delayMs >= 0;
    } else if (a == QStringLiteral("--post-delay") && value(&text)) {
      options.postDelayMs = text.toInt(&ok);
      ok = ok && options.postDelayMs >= 0;
    } else if (a == QStringLiteral("--fail-posts")) {
      options.failPosts = true;
    } else if (a == QStringLiteral("--fail")) {
      options.fail = true;
    } else if (a == QStringLiteral("--exit-with-parent")) {
      exitWithParent = true;
    } else if (a == QStringLiteral("--no-completed")) {
      options.noCompleted = true;
    } else if (a == QStringLiteral("--trickle") && value(&text)) {
      options.trickleMs = text.toInt(&ok);
      // The interval must be positive, because the server only enters trickling mode when
      // trickleMs is above 0.
      ok = ok && options.trickleMs > 0;
    } else if (a == QStringLiteral("--endless")) {
      options.endless = true;
    } else if (a == QStringLiteral("--drop-posts")) {
      options.dropPosts = true;
    } else {
      // Unknown options, and known ones that are missing their value, end up here.
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "kivobsl-websim: bad argument \"%s\"\n%s", a.toUtf8().constData(),
                   kUsage);
      // Exit code 2 for a bad argument, distinct from the 1 returned when listening fails.
      return 2;
    }
  }

  // Listen must succeed before the address line below is printed, because Port() reads the port
  // that was actually bound.
  kivo::websim::WebSimServer server(options, Say);
  QString error;
  if (!server.Listen(&error)) {
    std::fprintf(stderr, "kivobsl-websim: cannot listen: %s\n", error.toUtf8().constData());
    return 1;
  }
  // A test that crashed leaves no service behind.
  QTimer parentWatch;
  if (exitWithParent) {
    // The parent's pid is read once. When that parent ends, the process is given another parent
    // and getppid returns a different pid, which the timer notices within half a second.
    const pid_t parent = getppid();
    QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
      if (getppid() != parent) QCoreApplication::quit();
    });
    parentWatch.start(500);
  }
  // This is the first output line; the port in it is the one to connect to.
  Say(QStringLiteral("kivobsl-websim listening on http://127.0.0.1:%1").arg(server.Port()));
  return app.exec();
}
