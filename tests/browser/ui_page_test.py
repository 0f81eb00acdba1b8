#!/usr/bin/env python3
"""The web page in a headless Chromium against the simulated analyser.

    ui_page_test.py PATH/TO/zorqlt

Starts `zorqlt ui` on loopback, opens the address it prints and checks what a
user sees: the menu tree shows the cell constant with its value and unit, the
trend gains points, a second page is a read-only view, and the page can be
used from the keyboard. Exits 77 (skipped) where Chromium, its driver or
Selenium is missing.
"""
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
    from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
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


def browser(profile, width=1280, height=800):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


class UiPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process, cls.url = start_ui("--device", "v_zellkonstante=2.5")
        cls.profile = tempfile.mkdtemp(prefix="zorqlt-ui-")
        try:
            cls.driver = browser(cls.profile)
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

    def unfold_cell_constant(self):
        """Its menus opened, as a user opens them (Enter on each summary, outermost first)."""
        self.cell_constant(".label")
        summaries = self.driver.execute_script(
            "const found = [];"
            "for (let d = document.querySelector(arguments[0]).closest('details'); d;"
            "     d = d.parentElement.closest('details')) if (!d.open) found.unshift(d.querySelector('summary'));"
            "return found;", self.CELL_CONSTANT)
        for summary in summaries:
            summary.send_keys(Keys.ENTER)
        return self.until("the cell constant shown", lambda d: d.find_element(
            By.CSS_SELECTOR, self.CELL_CONSTANT).is_displayed() and d.find_element(By.CSS_SELECTOR, self.CELL_CONSTANT))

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
        value.send_keys(Keys.ENTER)  # not yet joined to the write service: its answer is shown
        self.until("the answer", lambda d: d.find_element(By.ID, "edit-result").text)
        value.send_keys(Keys.ESCAPE)
        self.until("the dialog closed", lambda d: dialog.get_attribute("open") is None)


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(UiPage)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    ok = result.wasSuccessful() and getattr(UiPage, "status", 0) == 0
    if getattr(UiPage, "status", 0) != 0:
        print("zorqlt ui did not end cleanly on SIGTERM: %r" % UiPage.status)
    sys.exit(0 if ok else 1)
