#!/usr/bin/python3
"""Screenshots of the web page for the README, taken from the real page.

    tools/screenshots.py PATH/TO/zorqlt [OUTPUT_DIR]

Starts `zorqlt ui` against the simulated analyser, opens it in a headless
Chromium at 1280x800 and saves docs/ui-menus.png (the menu tree),
docs/ui-method.png (a method's dialog) and docs/ui-trend.png (the live trend).
Needs chromium, chromium-driver and python3-selenium (Debian's).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ZORQLT = sys.argv[1] if len(sys.argv) > 1 else "build/src/cli/zorqlt"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "docs")
WAIT = 20


def main():
    os.makedirs(OUT, exist_ok=True)
    ui = subprocess.Popen([ZORQLT, "ui", "--no-browser", "--period", "250ms", "--device", "process_conductivity=13.5"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = ui.stdout.readline().strip()
    if not re.fullmatch(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32}", url):
        ui.kill()
        sys.exit("zorqlt ui printed no address: %r" % url)
    profile = tempfile.mkdtemp(prefix="zorqlt-shots-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--window-size=1280,800",
                     "--user-data-dir=" + profile, "--force-device-scale-factor=1"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    wait = WebDriverWait(driver, WAIT)
    try:
        driver.get(url)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#tree li[data-name="v_zellkonstante"]'))
        # Enough samples for a trend worth showing.
        wait.until(lambda d: int(d.find_element(By.ID, "chart").get_attribute("data-points") or 0) >= 20)
        driver.find_element(By.ID, "pause").click()
        time.sleep(0.5)
        driver.find_element(By.ID, "menus").screenshot(os.path.join(OUT, "ui-menus.png"))
        driver.find_element(By.ID, "trend").screenshot(os.path.join(OUT, "ui-trend.png"))
        driver.find_element(By.ID, "pause").click()
        run = driver.find_element(By.CSS_SELECTOR, '#tree li[data-name="m_remote_calibration"] button')
        driver.execute_script("arguments[0].closest('details').open = true; arguments[0].scrollIntoView();", run)
        run.send_keys(Keys.ENTER)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#method-prompt #method-ok"))
        time.sleep(0.3)
        driver.find_element(By.ID, "method-dialog").screenshot(os.path.join(OUT, "ui-method.png"))
        driver.switch_to.active_element.send_keys(Keys.ESCAPE)  # cancelled: the analyser measures again
        wait.until(lambda d: d.find_elements(By.ID, "method-outcome") or d.find_elements(By.ID, "method-ok"))
        for _ in range(20):
            if driver.find_elements(By.ID, "method-outcome"):
                break
            if driver.find_elements(By.ID, "method-ok"):
                driver.switch_to.active_element.send_keys(Keys.ENTER)
            time.sleep(0.2)
    finally:
        driver.quit()
        ui.send_signal(signal.SIGTERM)
        try:
            ui.wait(timeout=10)
        except subprocess.TimeoutExpired:
            ui.kill()
        shutil.rmtree(profile, ignore_errors=True)
    for name in ("ui-menus.png", "ui-method.png", "ui-trend.png"):
        print(os.path.join(OUT, name), os.path.getsize(os.path.join(OUT, name)), "bytes")


if __name__ == "__main__":
    main()
