// What a script does on the app's screens: each action finds what it acts
// on by what the user sees (a text, a button's title, an accessibility
// label, a field's placeholder) in the app's key window and touches it
// through the UI driver, as a finger would. Main thread only.
//
// Each answers an empty text when it did what it says, else the failure a
// script ends with (the screen's outline follows it).
#pragma once

#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor::headless {

// Taps, or holds a finger on, what shows `text`. A tap waits until what it
// taps is enabled and the lists of the screen it lies on have come to rest
// (failing when it stays disabled); what lies on a player's bars that hid
// themselves is reached as a person does, the bars brought back first by a
// tap on the picture.
std::string tapOn(const std::string& text);
std::string longPressOn(const std::string& text);
// A quick stroke "left", "right", "up" or "down" on what shows `text`, or
// on the screen itself.
std::string swipeOn(const std::string& direction, const std::optional<std::string>& text);
// Types into the field found by `field` (its text, placeholder or label),
// else into the field being edited, else into the first field shown.
std::string typeInto(const std::string& text, const std::optional<std::string>& field);
// Presses the keyboard's return key in the field being edited.
std::string pressReturn();
// Taps row `row` (from 1, counted through the sections in order) of the
// table found by `table` (label or identifier), else of the first table.
std::string selectRow(long row, const std::optional<std::string>& table);
// Taps the row after the selected one (a programme list marks the one on
// air), or the one before when the selected row is the last, of the table
// found by `table`, else of the first table.
std::string selectNextRow(const std::optional<std::string>& table);
// Drags the lists of the screen until something showing `text` is in view.
std::string scrollTo(const std::string& text);
// Presses a button of the alert or action sheet on top.
std::string pressAlert(const std::string& button);
// Goes back a screen: as Escape does in the window, else the navigation's
// back, else the dismissal of the screen presented on top.
std::string goBack();
// Runs the app until something shows `text`, for at most `seconds` (on a
// player's bars that hid themselves, brought back by a tap on the picture).
std::string waitFor(const std::string& text, double seconds);
// Runs the app until nothing shows `text` (bars that hide by themselves),
// for at most `seconds`.
std::string waitGone(const std::string& text, double seconds);
// Runs the app until no loader spins over the screen, for at most
// `seconds`: a screen that loads what was tapped shows its loader from the
// tap until the content is in, even when the content is what it showed.
std::string waitLoaded(double seconds);
// As waitLoaded, for a screen about to be told: an alert in front is what
// is told, whatever loads under it.
std::string waitTold(double seconds);
// Waits until the share sheet is in front: the player looks up what it
// shares before it presents the sheet, so `back` right after the tap would
// leave the player instead of the sheet.
std::string waitForShareSheet(double seconds);
// Runs the app until something shows `text`, for at most `seconds`, and
// taps it if it came: what shows only sometimes (the tips a screen shows the
// first time its content is ready) is put away when it does.
std::string tapIfShown(const std::string& text, double seconds);
// Prints the screen's outline.
std::string printOutline();
// Writes the screen's picture.
std::string screenshot(const std::string& path);

// Empties the field that shows `field`, as holding the delete key does.
std::string clearField(const std::string& field);
// Turns the wheel on the screen to the row that shows `text`.
std::string pickOn(const std::string& text);
// Opens the live player on the current channel over the main screen, as a
// tap on a channel does.
std::string openLivePlayer();
// The channel the live player on the screen plays, in *channelId.
std::string playingChannelId(platform::base::Any* channelId);
// Opens the parental unlock screen over the main screen, as a locked row
// does (the content screens with locked rows come with their own walks).
std::string openParentalUnlock();

// A line told in the user's words with figures from the screen: "{TEXT}"
// is what the view found by TEXT (or its identifier) shows (its own text, else the first text
// inside it), "{#TEXT}" how many there are: the rows of the list that
// shows TEXT (or holds what does), else the views that show it; numbers
// are written with thousands' commas. "{profile}" is the signed-in
// profile's name, which the avatar stands for. Answers an empty text with
// the line in *told, else the failure.
std::string tellFromScreen(const std::string& line, std::string* told);

// The kind of screen in front, in a word or two for a file name ("home",
// "options", "live", "alert", "share-sheet"); empty without a window.
std::string shownScreenName();

// Runs what is ready on the main queue until the screen has settled and no
// list glides (a few seconds at most).
void settleScreen();
// The screen's outline; empty without a window.
std::string screenOutline();

}  // namespace lumidor::headless
