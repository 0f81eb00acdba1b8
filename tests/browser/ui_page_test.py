#!/usr/bin/env python3
"""The web page in a headless Chromium against the simulated analyser.

    ui_page_test.py PATH/TO/zorqlt

Starts `zorqlt ui` on loopback, opens the address it prints and checks what a
user sees: the menu tree shows the cell constant with its value and unit, the
trend gains points, a second page is a read-only view, the page can be used
from the keyboard, writing the tag changes it on the analyser, the remote
calibration runs through its dialogs to its end or is cancelled leaving the
analyser measuring, and a configuration saved, changed and compared shows the
change. One server and one browser serve every case. Exits 77 (skipped)
where Chromium, its driver or Selenium is missing.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77
ZORQLT = sys.argv[1] if len(sys.argv) > 1 else "build/src/cli/zorqlt"
WAIT = 20  # seconds, for anything the page must show

try:
    from selenium import webdriver
    from selenium.common.exceptions import (ElementNotInteractableException, StaleElementReferenceException,
                                            WebDriverException)
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("skipped: chromium and chromium-driver are needed")
    sys.exit(SKIP)


def start_ui(*more):
    process = subprocess.Popen([ZORQLT, "ui", "--no-browser", "--period", "200ms", *more],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline().strip()
    if not re.fullmatch(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32}", line):
        process.kill()
        raise AssertionError("first line is no address: %r (%s)" % (line, process.stderr.read()))
    return process, line


def browser(profile, width=1280, height=800, downloads=None):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    if downloads:
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


class UiPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="zorqlt-ui-files-")
        cls.state = os.path.join(cls.files, "analyser.json")
        cls.downloads = os.path.join(cls.files, "downloads")
        os.mkdir(cls.downloads)
        cls.process, cls.url = start_ui("--device", "v_zellkonstante=2.5", "--device", "process_conductivity=13.5",
                                        "--state", cls.state)
        cls.profile = tempfile.mkdtemp(prefix="zorqlt-ui-")
        try:
            cls.driver = browser(cls.profile, downloads=cls.downloads)
        except WebDriverException as e:
            cls.stop_ui()
            print("skipped: Chromium does not start here: %s" % e.msg)
            sys.exit(SKIP)
        cls.driver.get(cls.url)

    @classmethod
    def stop_ui(cls):
        cls.process.send_signal(signal.SIGTERM)
        try:
            cls.status = cls.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.process.kill()
            cls.status = None
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.files, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.stop_ui()

    def until(self, what, check):
        # The tree is drawn anew when its language changes: an element may go between two looks.
        return WebDriverWait(self.driver, WAIT, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException]).until(check, message=what)

    CELL_CONSTANT = '#tree li[data-name="v_zellkonstante"]'

    def cell_constant(self, part):
        """The text of a part of the cell constant's entry, visible or folded away."""
        def text(d):
            found = d.find_elements(By.CSS_SELECTOR, self.CELL_CONSTANT + " " + part)
            return found[0].get_attribute("textContent") if found else None
        return self.until("the cell constant in the tree", lambda d: text(d) is not None and text(d))

    def unfold(self, selector):
        """An entry's menus opened, as a user opens them (Enter on each summary, outermost first)."""
        self.until("the entry in the tree", lambda d: d.find_elements(By.CSS_SELECTOR, selector))
        summaries = self.driver.execute_script(
            "const found = [];"
            "for (let d = document.querySelector(arguments[0]).closest('details'); d;"
            "     d = d.parentElement.closest('details')) if (!d.open) found.unshift(d.querySelector('summary'));"
            "return found;", selector)
        for summary in summaries:
            summary.send_keys(Keys.ENTER)
        return self.until("the entry shown", lambda d: d.find_element(
            By.CSS_SELECTOR, selector).is_displayed() and d.find_element(By.CSS_SELECTOR, selector))

    def unfold_cell_constant(self):
        return self.unfold(self.CELL_CONSTANT)

    def press(self, selector):
        """Enter on the button of the first entry of `selector`, its menus opened (unfolding by
        keyboard is tested above); again when the tree was drawn anew in between."""
        def press(d):
            try:
                d.execute_script(
                    "const entry = document.querySelector(arguments[0]);"
                    "for (let d = entry.closest('details'); d; d = d.parentElement.closest('details')) d.open = true;"
                    "entry.scrollIntoView({block: 'center'});", selector)
                d.find_element(By.CSS_SELECTOR, selector + " button").send_keys(Keys.ENTER)
                return True
            except (ElementNotInteractableException, StaleElementReferenceException):
                return False
        self.until("the entry's button", lambda d: d.find_elements(By.CSS_SELECTOR, selector) and press(d))

    def analyser(self, group, name):
        """A setting of the simulated analyser, as it keeps them in its state file."""
        with open(self.state, encoding="utf-8") as f:
            return json.load(f)["settings"][group][name]

    def edit(self, variable, value):
        """Writes a value through the edit dialog from the keyboard; the report shown."""
        self.press('#tree li[data-name="%s"]' % variable)
        dialog = self.driver.find_element(By.ID, "edit-dialog")
        self.until("the edit dialog", lambda d: dialog.get_attribute("open") is not None)
        field = self.driver.find_element(By.ID, "edit-value")
        field.clear()
        field.send_keys(value, Keys.ENTER)
        report = self.until("the report", lambda d: (lambda t: t and "Writing" not in t and t)(
            d.find_element(By.ID, "edit-result").text))
        field.send_keys(Keys.ESCAPE)
        self.until("the dialog closed", lambda d: dialog.get_attribute("open") is None)
        return report

    def start_method(self, name):
        self.press('#tree li[data-name="%s"]' % name)
        dialog = self.driver.find_element(By.ID, "method-dialog")
        self.until("the method's dialog", lambda d: dialog.get_attribute("open") is not None)
        return dialog

    def next_prompt(self, after):
        """The id and kind of the prompt that waits after prompt `after`, or None once the method ended."""
        def look(d):
            if d.find_elements(By.ID, "method-outcome"):
                return ("end", "")
            area = d.find_element(By.ID, "method-prompt")
            shown = area.get_attribute("data-id")
            if shown and int(shown) > after and d.find_elements(By.CSS_SELECTOR, "#method-prompt #method-ok, #method-prompt #method-cancel"):
                return (int(shown), area.text)
            return False
        found = self.until("the next prompt", look)
        return None if found[0] == "end" else found

    def answer(self, token):
        """Answers the prompt that waits from the keyboard: an option's index, a value, or ok."""
        active = self.driver.switch_to.active_element
        if token.isdigit() and self.driver.find_elements(By.ID, "method-choice-" + token):
            choice = self.driver.find_element(By.ID, "method-choice-" + token)
            choice.click()
            choice.send_keys(Keys.ENTER)
        elif self.driver.find_elements(By.ID, "method-value"):
            field = self.driver.find_element(By.ID, "method-value")
            field.clear()
            field.send_keys(token, Keys.ENTER)
        else:
            active.send_keys(Keys.ENTER)

    def run_to_end(self, answers, cancel_at=None):
        """Answers the prompts in turn (Esc at prompt number `cancel_at`, Enter after the answers run out); the end shown."""
        seen, count = 0, 0
        for _ in range(60):
            prompt = self.next_prompt(seen)
            if prompt is None:
                break
            seen = prompt[0]
            if count == cancel_at:
                self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
            else:
                self.answer(answers[count] if count < len(answers) else "ok")
            count += 1
        outcome = self.until("the end", lambda d: d.find_element(By.ID, "method-outcome").text)
        analyser = self.driver.find_element(By.ID, "method-analyser").text
        close = self.driver.find_element(By.ID, "method-close")
        self.assertEqual(self.driver.switch_to.active_element, close)
        close.send_keys(Keys.ENTER)
        dialog = self.driver.find_element(By.ID, "method-dialog")
        self.until("the dialog closed", lambda d: dialog.get_attribute("open") is None)
        return outcome, analyser

    def test_the_token_leaves_the_address_bar(self):
        self.assertNotIn("token", self.driver.current_url)

    def test_the_tree_shows_the_cell_constant_with_value_and_unit(self):
        self.assertTrue(self.cell_constant(".value").startswith("2.5"), self.cell_constant(".value"))
        self.assertTrue(self.cell_constant(".unit").strip(), "no unit shown")
        entry = self.unfold_cell_constant()
        self.assertIn("2.5", entry.text)

    def test_the_tree_follows_the_language(self):
        english = self.cell_constant(".label")
        language = Select(self.driver.find_element(By.ID, "language"))
        language.select_by_value("de")
        try:
            self.until("the German labels", lambda d: self.cell_constant(".label") != english)
        finally:
            language.select_by_value("en")
            self.until("the English labels again", lambda d: self.cell_constant(".label") == english)

    def test_the_trend_gains_points(self):
        points = lambda d: int(d.find_element(By.ID, "chart").get_attribute("data-points") or 0)
        first = self.until("a first point", lambda d: points(d) >= 1 and points(d))
        self.until("more points", lambda d: points(d) >= first + 2)
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, "#chart svg g.panel"))
        self.assertIn("Percent", self.driver.find_element(By.ID, "readings").text)

    def test_the_status_is_shown_in_words(self):
        self.until("a status", lambda d: d.find_element(By.ID, "status").text != "waiting for the first sample")

    def test_pause_stops_the_chart(self):
        points = lambda d: int(d.find_element(By.ID, "chart").get_attribute("data-points") or 0)
        self.until("a point", lambda d: points(d) >= 1)
        pause = self.driver.find_element(By.ID, "pause")
        pause.send_keys(Keys.ENTER)
        try:
            self.until("paused", lambda d: pause.get_attribute("aria-pressed") == "true")
            time.sleep(0.3)  # a sample in flight may still land
            held = points(self.driver)
            time.sleep(0.8)  # four periods
            self.assertEqual(points(self.driver), held)
        finally:
            pause.send_keys(Keys.ENTER)
        self.until("resumed", lambda d: points(d) > held)

    def test_this_page_controls_and_a_second_is_read_only(self):
        self.until("control", lambda d: "controls the device" in d.find_element(By.ID, "control").text)
        profile = tempfile.mkdtemp(prefix="zorqlt-ui-")
        second = browser(profile, 600, 900)  # a narrow window
        try:
            second.get(self.url)
            WebDriverWait(second, WAIT).until(lambda d: "Read-only" in d.find_element(By.ID, "control").text)
            button = WebDriverWait(second, WAIT).until(lambda d: d.find_elements(
                By.CSS_SELECTOR, '#tree li[data-name="v_zellkonstante"] button'))[0]
            self.assertFalse(button.is_enabled())
            width = second.execute_script("return document.documentElement.scrollWidth")
            viewport = second.execute_script("return window.innerWidth")
            self.assertLessEqual(width, viewport + 1, "the narrow page scrolls sideways")
        finally:
            second.quit()
            shutil.rmtree(profile, ignore_errors=True)

    def test_the_edit_dialog_opens_and_closes_from_the_keyboard(self):
        button = self.unfold_cell_constant().find_element(By.CSS_SELECTOR, "button")
        button.send_keys(Keys.ENTER)
        dialog = self.driver.find_element(By.ID, "edit-dialog")
        self.until("the dialog", lambda d: dialog.get_attribute("open") is not None)
        value = self.driver.find_element(By.ID, "edit-value")
        self.assertEqual(self.driver.switch_to.active_element, value)
        value.send_keys(Keys.ENTER)  # the same value again: the device's report is shown
        self.until("the answer", lambda d: "Taken" in d.find_element(By.ID, "edit-result").text)
        value.send_keys(Keys.ESCAPE)
        self.until("the dialog closed", lambda d: dialog.get_attribute("open") is None)

    def test_writing_the_tag_changes_it_on_the_analyser(self):
        report = self.edit("tag", "TT-9")
        self.assertIn("Taken", report)
        self.assertIn("TT-9", report)
        self.assertEqual(self.analyser("communication", "tag"), "TT-9")
        self.until("the tag in the head", lambda d: "TT-9" in d.find_element(By.ID, "device-name").text)
        refused = self.edit("tag", "NINECHARS")
        self.assertIn("'NINECHARS' is longer than 8 characters", refused)
        self.assertEqual(self.analyser("communication", "tag"), "TT-9")

    def test_walking_the_calibration_to_completed_and_cancelling_one_leaves_the_analyser_measuring(self):
        self.start_method("m_remote_calibration")
        outcome, analyser = self.run_to_end(["1", "1", "2.0", "12.88", "1", "ok", "1", "ok", "0", "ok"])
        self.assertIn("completed", outcome)
        self.assertIn("following the measurement", analyser)
        self.start_method("m_remote_calibration")
        outcome, analyser = self.run_to_end(["1", "1"], cancel_at=2)
        self.assertIn("cancelled", outcome)
        self.assertIn("operating state 0", analyser)
        self.assertIn("following the measurement", analyser)

    def test_a_configuration_saved_changed_and_compared_shows_the_change(self):
        self.driver.find_element(By.ID, "configuration-save").send_keys(Keys.ENTER)
        self.until("saved", lambda d: d.find_elements(By.ID, "configuration-saved"))
        files = lambda: [f for f in os.listdir(self.downloads) if f.endswith(".json")]
        for _ in range(100):
            if files():
                break
            time.sleep(0.05)
        self.assertTrue(files(), "no file downloaded")
        saved = os.path.join(self.downloads, files()[0])
        self.assertIn("Taken", self.edit("descriptor", "CHANGED"))
        self.driver.find_element(By.ID, "configuration-diff").send_keys(saved)
        row = self.until("the change", lambda d: d.find_elements(
            By.CSS_SELECTOR, '#configuration-result tr[data-variable="descriptor"]'))[0]
        cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
        self.assertEqual(cells, ["CONDUCTIVITY", "CHANGED"])  # the file's, the device's
        self.assertEqual(self.analyser("communication", "descriptor"), "CHANGED")


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(UiPage)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    ok = result.wasSuccessful() and getattr(UiPage, "status", 0) == 0
    if getattr(UiPage, "status", 0) != 0:
        print("zorqlt ui did not end cleanly on SIGTERM: %r" % UiPage.status)
    sys.exit(0 if ok else 1)
