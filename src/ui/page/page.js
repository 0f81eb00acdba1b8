// The device page: the identity and status, the menu tree, the live trend.
// Everything the page shows comes from the host program's JSON; changes go as
// POSTs with this page's session, which the server checks for control.
"use strict";

const page = { session: "", control: false, paused: false, chartBusy: false, chartAgain: false };

const $ = (id) => document.getElementById(id);

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "text") node.textContent = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function say(text) { $("message").textContent = text || ""; }

async function getJson(path) {
  const response = await fetch(path, { credentials: "same-origin" });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

// A change: a POST with this page's session; the server's answer, ok or not.
async function post(path, body = {}) {
  const response = await fetch(path, {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ ...body, session: page.session }),
  });
  let answer = {};
  try { answer = await response.json(); } catch (e) { answer = { error: response.statusText }; }
  return { ok: response.ok, status: response.status, body: answer };
}

function showControl() {
  const control = $("control");
  control.textContent = page.control
    ? "This page controls the device."
    : "Read-only view: another browser session controls the device.";
  control.classList.toggle("readonly", !page.control);
  for (const button of document.querySelectorAll("[data-needs-control]")) button.disabled = !page.control;
}

function showIdentity(identity) {
  const tag = identity.values.find((v) => v.variable === "tag");
  $("device-name").textContent = identity.device + (tag && tag.value ? " — " + tag.value : "");
  $("device-link").textContent = identity.manufacturer + ", on " + identity.link;
  const list = $("identity");
  list.replaceChildren();
  for (const value of identity.values) {
    list.append(element("dt", { text: value.label }), element("dd", { text: value.value + (value.unit ? " " + value.unit : "") }));
  }
}

// The entries come in order with their depth; a menu holds the deeper ones after it.
function showMenu(data) {
  const root = element("ul", { role: "tree" });
  const lists = [root];
  for (const entry of data.entries) {
    const depth = Math.min(entry.depth, lists.length - 1);
    lists.length = depth + 1;
    const item = element("li", { role: "treeitem" });
    const marks = entry.marks.filter((m) => !m.startsWith("qualifiers"));
    if (entry.kind === "menu") {
      const details = element("details", {}, element("summary", { text: entry.label }));
      if (depth < 2) details.open = true;
      const inner = element("ul", { role: "group" });
      details.append(inner);
      item.append(details);
      lists.push(inner);
    } else {
      const line = element("div", { class: "entry" });
      line.append(element("span", { class: "label", text: entry.label }));
      if (entry.kind === "variable") {
        item.dataset.name = entry.name;
        line.append(element("span", { class: "value", text: entry.value }), element("span", { class: "unit", text: entry.unit }));
        if (entry.writable) {
          const edit = element("button", { type: "button", "data-needs-control": "", "aria-label": "Edit " + entry.label, text: "Edit…" });
          edit.addEventListener("click", () => openEdit(entry));
          line.append(edit);
        }
      } else if (entry.kind === "method") {
        const run = element("button", { type: "button", "data-needs-control": "", "aria-label": "Run " + entry.label, text: "Run…" });
        run.addEventListener("click", () => runMethod(entry));
        line.append(run);
      }
      line.append(element("span", { class: "marks", text: "(" + [entry.kind + " " + entry.name, ...marks].join("; ") + ")" }));
      if (marks.includes("invalid")) line.classList.add("invalid");
      if (marks.some((m) => m.startsWith("error"))) line.classList.add("error");
      item.append(line);
    }
    lists[depth].append(item);
  }
  $("tree").replaceChildren(root);
  showControl();
}

async function loadMenu() {
  try {
    const menu = $("menu-choice").value || "root_menu";
    showMenu(await getJson("/api/menu?menu=" + encodeURIComponent(menu) + "&lang=" + $("language").value));
  } catch (e) { say("The menu could not be shown: " + e.message); }
}

function showReadings(sample) {
  const body = $("readings").tBodies[0];
  body.replaceChildren();
  for (const reading of sample.readings) {
    const shown = reading.problem ? "? " + reading.problem : reading.text + (reading.unit ? " " + reading.unit : "");
    body.append(element("tr", {}, element("th", { scope: "row", text: reading.label }), element("td", { text: shown })));
    for (const item of document.querySelectorAll('#tree li[data-name="' + CSS.escape(reading.variable) + '"]')) {
      if (reading.problem) continue;
      item.querySelector(".value").textContent = reading.text;
      item.querySelector(".unit").textContent = reading.unit;
    }
  }
}

function showEvents(sample) {
  const list = $("events");
  for (const text of sample.events) {
    list.prepend(element("li", { text: sample.time + "  " + text }));
  }
  while (list.children.length > 200) list.lastElementChild.remove();
}

// The chart is drawn by the host program (the same as watch --plot).
async function drawChart() {
  if (page.chartBusy) { page.chartAgain = true; return; }
  page.chartBusy = true;
  try {
    const response = await fetch("/api/trend.svg", { credentials: "same-origin" });
    const svg = new DOMParser().parseFromString(await response.text(), "image/svg+xml").documentElement;
    if (svg.nodeName === "svg") {
      $("chart").replaceChildren(document.importNode(svg, true));
      const points = svg.getAttribute("data-points");
      $("chart").dataset.points = points;
      $("points").textContent = points + " samples" + (page.paused ? ", paused" : "");
    }
  } catch (e) {
    say("The chart could not be drawn: " + e.message);
  } finally {
    page.chartBusy = false;
    if (page.chartAgain && !page.paused) { page.chartAgain = false; drawChart(); }
  }
}

function onSample(sample) {
  $("status").textContent = sample.answered ? (sample.status || "nothing to report") : "no answer: communication failed";
  $("connection").textContent = "Last sample " + sample.time;
  showReadings(sample);
  showEvents(sample);
  if (!page.paused) drawChart();
}

function openEvents() {
  const events = new EventSource("/api/events?session=" + encodeURIComponent(page.session));
  events.addEventListener("sample", (e) => onSample(JSON.parse(e.data)));
  events.addEventListener("identity", (e) => showIdentity(JSON.parse(e.data)));
  events.addEventListener("open", () => say(""));
  events.addEventListener("error", () => { $("connection").textContent = "Connection to zorqlt lost; trying again…"; });
}

function openEdit(entry) {
  const dialog = $("edit-dialog");
  $("edit-title").textContent = "Edit " + entry.label;
  $("edit-label").textContent = entry.label;
  $("edit-unit").textContent = entry.unit;
  $("edit-value").value = entry.value;
  $("edit-result").textContent = "";
  dialog.dataset.variable = entry.name;
  dialog.showModal();
  $("edit-value").focus();
}

async function submitEdit(event) {
  event.preventDefault();
  const dialog = $("edit-dialog");
  const answer = await post("/api/write", { variable: dialog.dataset.variable, value: $("edit-value").value });
  $("edit-result").textContent = answer.ok ? "Written." : answer.body.error;
  if (answer.ok) { dialog.close(); loadMenu(); }
}

async function runMethod(entry) {
  const answer = await post("/api/method/start", { method: entry.name });
  say(answer.ok ? "" : answer.body.error);
}

async function configuration(action) {
  const answer = await post("/api/" + action, {});
  say(answer.ok ? "" : answer.body.error);
}

async function start() {
  $("edit-form").addEventListener("submit", submitEdit);
  $("edit-cancel").addEventListener("click", () => $("edit-dialog").close());
  $("language").addEventListener("change", loadMenu);
  $("menu-choice").addEventListener("change", loadMenu);
  $("refresh-menu").addEventListener("click", loadMenu);
  $("pause").addEventListener("click", () => {
    page.paused = !page.paused;
    $("pause").textContent = page.paused ? "Resume" : "Pause";
    $("pause").setAttribute("aria-pressed", String(page.paused));
    drawChart();
  });
  for (const button of document.querySelectorAll("[data-action]")) {
    button.dataset.needsControl = "";
    button.addEventListener("click", () => configuration(button.dataset.action));
  }
  try {
    const session = await post("/api/session");
    if (!session.ok) throw new Error(session.body.error);
    page.session = session.body.session;
    page.control = session.body.control;
    showControl();
    showIdentity(await getJson("/api/identity"));
    for (const name of await getJson("/api/menus")) $("menu-choice").append(element("option", { value: name, text: name }));
    await loadMenu();
    openEvents();
    drawChart();
  } catch (e) {
    say("The page could not start: " + e.message);
  }
  window.addEventListener("pagehide", () => {
    if (!page.control) return;
    fetch("/api/release", { method: "POST", keepalive: true, credentials: "same-origin",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ session: page.session }) });
  });
}

start();
