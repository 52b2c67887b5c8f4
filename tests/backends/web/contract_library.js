// The contract page's side of its driver and its report (contract_web.cpp). Linked with
// --js-library after the back end's own library.js.
mergeInto(LibraryManager.library, {
  contract_press: function () {
    document.getElementById('next').click();
  },

  // A key event made by a script presses nothing, so Space is the click it would make on the
  // focused button: none when the button lacks the focus.
  contract_press_focused: function () {
    const button = document.getElementById('next');
    if (document.activeElement === button) button.click();
  },

  // The canvas's pixel at (x, y) as the program's (red in the low byte), or -1 unreadable.
  contract_shown_pixel: function (x, y) {
    const context = document.getElementById('screen').getContext('2d');
    if (!context) return -1;
    const d = context.getImageData(x, y, 1, 1).data;
    return d[0] | d[1] << 8 | d[2] << 16;
  },

  contract_title__deps: ['$stringToNewUTF8'],
  contract_title: function () {
    return stringToNewUTF8(document.title);
  },

  // One case's outcome, for tests/web/page.test.mjs; done once every case has run.
  contract_report: function (name, skipped, failures) {
    (window.explosionsContract = window.explosionsContract || []).push({
      name: UTF8ToString(name), skipped: skipped !== 0, failures: UTF8ToString(failures),
    });
  },
  contract_done: function () {
    window.explosionsContractDone = true;
  },
});
