// The program's arguments where the system hands them over as bytes: a file name is bytes in the locale's
// encoding, which QFile reads.
#include <QFile>

#include "app/start_up.h"

namespace app {

QStringList commandLineArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QString argument = QFile::decodeName(argv[i]);
        // Bytes that are no text in the locale's encoding (a name made on another system) come back as other
        // bytes, which may name another player's file. Such a path is kept as one that names nothing: a zero
        // character, which the file layer never takes for a file.
        if (QFile::encodeName(argument) != QByteArrayView(argv[i])) argument += QChar(u'\0');
        arguments.append(argument);
    }
    return arguments;
}

}  // namespace app
