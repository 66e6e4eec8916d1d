#pragma once
// The menu selector through which every menu of both programs is answered.
#include <string>
#include <vector>

#include "tevrak/platform/devices.h"

namespace tevrak {

// Draws the title at (topRow, 10) and the numbered items on a light cyan
// band below it, moves the bar with Up and Down, and returns the item
// chosen with Enter or by its digit (1 to count). Never clears the screen.
int selectFromMenu(Devices& dev, const std::string& title, const std::vector<std::string>& items, int count,
                   int topRow, int defaultItem);

// Item texts padded with blanks to one width, so that the band is a rectangle.
std::vector<std::string> paddedItems(std::vector<std::string> items, std::size_t width);

// The question both programs ask about a data file that already holds
// specimens: 1 append, 2 overwrite, 3 close the file.
int askAboutExistingFile(Devices& dev);

}  // namespace tevrak
