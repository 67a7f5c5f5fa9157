#include "save/records_text.h"

namespace save {

std::string recordsCopyText(const std::string& desertBest, const std::string& mountainBest,
                            const std::string& snowyBest, const std::string& rivieraBest, const std::string& total) {
    // 夜, not the 街 of the RIVIERA group's caption: the RIVIERA stage is the night course.
    return "砂    " + desertBest + "\r\n" + "山    " + mountainBest + "\r\n" + "雪    " + snowyBest + "\r\n" +
           "夜    " + rivieraBest + "\r\n" + "---------------\r\n" + "TOTAL " + total;
}

std::string recordsCopyText(const SaveView& view) {
    return recordsCopyText(view.bestCaptions[0], view.bestCaptions[1], view.bestCaptions[2], view.bestCaptions[3],
                           view.totalCaption);
}

}  // namespace save
