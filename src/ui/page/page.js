// The device page: the identity and status, the menu tree, the live trend,
// editing values, methods as dialogs and configurations. Everything the page
// shows comes from the host program's JSON (the checks and reports are the
// host's); changes go as POSTs with this page's session, which the server
// checks for control.
"use strict";

const page = { session: "", control: false, paused: false, chartBusy: false, chartAgain: false,
  method: null, promptId: 0, methodPoll: 0 };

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
        item.dataset.name = entry.name;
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
  events.addEventListener("method", (e) => { if ($("method-dialog").open) showMethod(JSON.parse(e.data)); });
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

// The host's report of a write, as zorqlt write gives it.
function showWriteReport(report) {
  const lines = [];
  const value = report.value === null ? "unknown (it could not be read back)" : report.value + (report.unit ? " " + report.unit : "");
  if (report.error) lines.push(["refused", "Refused by the device: " + report.error]);
  else if (report.changed) lines.push(["refused", "The device took another value than " + report.as_given + ": " + report.note]);
  else if (report.warning) lines.push(["", "Taken, with a warning: " + report.note]);
  else lines.push(["", "Taken."]);
  lines.push(["", "The device holds " + value + "."]);
  for (const refreshed of report.refreshed) lines.push(["quiet", "Read again: " + refreshed.variable + " = " + refreshed.text]);
  if (report.refresh_error) lines.push(["refused", "Written, but the values it changes could not be read again: " + report.refresh_error]);
  $("edit-result").replaceChildren(...lines.map(([kind, text]) => element("p", { class: kind, text })));
}

async function submitEdit(event) {
  event.preventDefault();
  const dialog = $("edit-dialog");
  $("edit-result").replaceChildren(element("p", { class: "quiet", text: "Writing…" }));
  const answer = await post("/api/write", { variable: dialog.dataset.variable, value: $("edit-value").value });
  if (!answer.ok) {
    $("edit-result").replaceChildren(element("p", { class: "refused", text: answer.body.error }));
    return;
  }
  showWriteReport(answer.body);
  dialog.dataset.written = "true";
  loadMenu();
}

// ---- Methods as dialogs ----------------------------------------------------

async function runMethod(entry) {
  const answer = await post("/api/method/start", { method: entry.name });
  if (!answer.ok) { say(answer.body.error); return; }
  page.promptId = 0;
  page.run = answer.body.run;
  page.methodTitle = entry.label;
  page.methodVersion = 0;
  $("method-buttons").replaceChildren();
  $("method-shown").replaceChildren();
  $("method-log").replaceChildren();
  $("method-prompt").replaceChildren();
  $("method-end").replaceChildren();
  $("method-dialog").showModal();
  showMethod(answer.body);
  clearInterval(page.methodPoll);
  // A look every second: the page stays present while its method runs.
  page.methodPoll = setInterval(async () => {
    try { showMethod(await getJson("/api/method?session=" + encodeURIComponent(page.session))); } catch (e) { /* the stream still brings it */ }
  }, 1000);
}

function button(text, onClick, attributes = {}) {
  const node = element("button", { type: "button", ...attributes, text });
  node.addEventListener("click", onClick);
  return node;
}

async function answerPrompt(answer) {
  const id = page.promptId;
  if (!id) return;
  page.promptId = -id;  // answered: not twice
  const result = await post("/api/method/answer", { id, ...answer });
  if (!result.ok) say(result.body.error);
  else showMethod(result.body);
}

function cancelMethod() {
  if (page.promptId > 0) return answerPrompt({ cancel: true });
  return post("/api/method/cancel").then((r) => { if (!r.ok) say(r.body.error); });
}

// The prompt's controls; the first field or button takes the focus.
function promptControls(prompt) {
  const area = $("method-prompt");
  const parts = [element("p", { id: "method-question", text: prompt.text })];
  let focus = null;
  const ok = (answer) => button("OK", () => answerPrompt(answer()), { id: "method-ok" });
  const cancel = button("Cancel", () => answerPrompt({ cancel: true }), { id: "method-cancel" });
  if (prompt.kind === "acknowledge") {
    focus = ok(() => ({}));
    parts.push(element("div", { class: "buttons" }, focus, cancel));
  } else if (prompt.kind === "select") {
    const set = element("fieldset", { "aria-labelledby": "method-question" });
    prompt.options.forEach((option, index) => {
      const input = element("input", { type: "radio", name: "method-choice", value: String(index), id: "method-choice-" + index });
      if (index === 0) { input.checked = true; focus = input; }
      set.append(element("div", {}, input, element("label", { for: input.id, text: option })));
    });
    const choice = () => Number((set.querySelector("input:checked") || { value: 0 }).value);
    parts.push(set, element("div", { class: "buttons" }, ok(() => ({ choice: choice() })), cancel));
  } else if (prompt.kind === "enter") {
    const input = element("input", { id: "method-value", autocomplete: "off", "aria-labelledby": "method-question" });
    input.value = prompt.current.trim();
    focus = input;
    parts.push(element("div", {}, input));
    if (prompt.limits) parts.push(element("p", { class: "limits", text: "Allowed: " + prompt.limits }));
    parts.push(element("div", { class: "buttons" }, ok(() => ({ value: input.value })), cancel));
  } else if (prompt.kind === "delay") {
    const left = element("span", { id: "method-countdown", text: prompt.seconds + " s" });
    const until = Date.now() + prompt.seconds * 1000;
    const tick = setInterval(() => {
      if (!left.isConnected) { clearInterval(tick); return; }
      left.textContent = Math.max(0, Math.ceil((until - Date.now()) / 1000)) + " s";
    }, 250);
    focus = button("Continue now", () => answerPrompt({}), { id: "method-ok" });
    parts.push(element("p", { class: "limits" }, "Waiting: ", left), element("div", { class: "buttons" }, focus, cancel));
  } else if (prompt.kind === "wait") {
    parts.push(element("p", { class: "limits", text: "Waiting " + prompt.seconds + " s; this wait cannot be ended." }));
  }
  area.replaceChildren(...parts);
  area.dataset.id = String(prompt.id);
  (focus || $("method-abort") || area).focus();
}

function showMethod(state) {
  // Answers may come late and out of order: only a newer state of this run is shown.
  if (!state || !state.method || state.run !== page.run || state.version <= page.methodVersion) return;
  page.methodVersion = state.version;
  page.method = state;
  $("method-title").textContent = (page.methodTitle || state.label) + " (" + state.method + ")";
  const shown = $("method-shown");
  const seen = new Set([...shown.children].map((li) => li.dataset.id));
  for (const item of state.shown) {
    if (seen.has(String(item.id))) continue;
    const li = element("li", { text: item.text });
    li.dataset.id = String(item.id);
    shown.append(li);
  }
  shown.scrollTop = shown.scrollHeight;
  const log = $("method-log");
  while (log.children.length < state.log.length) log.append(element("li", { text: state.log[log.children.length] }));
  const buttons = $("method-buttons");
  if (state.running) {
    if (state.prompt && Math.abs(page.promptId) !== state.prompt.id) {
      page.promptId = state.prompt.answerable ? state.prompt.id : 0;
      promptControls(state.prompt);
    } else if (!state.prompt && page.promptId >= 0 && $("method-prompt").children.length) {
      page.promptId = 0;
      $("method-prompt").replaceChildren(element("p", { class: "limits", text: "Working…" }));
    }
    if (!$("method-abort")) buttons.replaceChildren(button("Abort the method", cancelMethod, { id: "method-abort" }));
    $("method-end").replaceChildren(...(state.abandoned ? [element("p", { class: "failed", text: "Abandoned: " + state.abandoned + "; the abort path runs." })] : []));
    return;
  }
  clearInterval(page.methodPoll);
  page.promptId = 0;
  $("method-prompt").replaceChildren();
  const end = state.end || {};
  const parts = [element("p", { class: "ended" + (end.completed ? "" : " failed"), id: "method-outcome", text: "Ended: " + end.end + (end.reason ? ": " + end.reason : "") })];
  if (end.analyser) parts.push(element("p", { id: "method-analyser", text: "Analyser: " + end.analyser }));
  if (state.abandoned) parts.push(element("p", { class: "quiet", text: "Nobody answered: " + state.abandoned }));
  for (const line of end.diagnostics || []) parts.push(element("p", { class: "quiet", text: "diagnostic: " + line }));
  $("method-end").replaceChildren(...parts);
  if (!$("method-close")) {
    const close = button("Close", () => $("method-dialog").close(), { id: "method-close" });
    buttons.replaceChildren(close);
    close.focus();
  }
}

// ---- Configurations ----------------------------------------------------------

function compareTable(rows, a, b) {
  const table = element("table", { class: "compare" });
  table.append(element("thead", {}, element("tr", {}, element("th", { text: "Value" }), element("th", { text: a }), element("th", { text: b }))));
  const body = element("tbody");
  for (const row of rows) {
    const tr = element("tr", {}, element("th", { scope: "row", text: row.label }), element("td", { text: row.a }), element("td", { text: row.b }));
    tr.dataset.variable = row.variable;
    body.append(tr);
  }
  table.append(body);
  return table;
}

function showConfiguration(...parts) { $("configuration-result").replaceChildren(...parts); }
function refusal(text) { return element("p", { class: "refused", text }); }

async function saveConfiguration() {
  showConfiguration(element("p", { class: "quiet", text: "Reading the device…" }));
  const answer = await post("/api/configuration/save");
  if (!answer.ok) { showConfiguration(refusal(answer.body.error)); return; }
  const link = element("a", { href: URL.createObjectURL(new Blob([answer.body.text], { type: "application/json" })), download: answer.body.file, text: answer.body.file });
  document.body.append(link);
  link.click();
  link.remove();
  const parts = [element("p", { id: "configuration-saved", text: "Saved " + answer.body.values + " values to " + answer.body.file + "." })];
  if (answer.body.unread.length) parts.push(refusal("Incomplete: not read: " + answer.body.unread.join(", ")));
  showConfiguration(...parts);
}

async function fileBody(input) {
  const file = input.files[0];
  input.value = "";
  return { name: file.name, text: await file.text() };
}

async function compareConfiguration(input) {
  if (!input.files.length) return;
  const file = await fileBody(input);
  const answer = await post("/api/configuration/diff", file);
  if (!answer.ok) { showConfiguration(refusal(answer.body.error)); return; }
  const diff = answer.body;
  const parts = [element("h3", { text: diff.settings.length ? diff.settings.length + " settings differ" : "The device holds the file's settings" })];
  if (diff.settings.length) parts.push(compareTable(diff.settings, diff.a, diff.b));
  if (diff.computed.length) parts.push(element("h3", { text: "Values the device sets itself (not counted)" }), compareTable(diff.computed, diff.a, diff.b));
  if (diff.not_compared.length) parts.push(refusal("Not compared (one side holds no value): " + diff.not_compared.join(", ")));
  showConfiguration(...parts);
}

async function loadConfiguration(input, force = false, file = null) {
  if (!file) {
    if (!input.files.length) return;
    file = await fileBody(input);
  }
  const plan = await post("/api/configuration/load", { ...file, force });
  if (!plan.ok) {
    const parts = [refusal(plan.body.error)];
    if (!force && plan.status === 422 && /force/.test(plan.body.error)) parts.push(button("Load it all the same", () => loadConfiguration(input, true, file)));
    showConfiguration(...parts);
    return;
  }
  const writes = plan.body.writes;
  const parts = plan.body.warnings.map((w) => refusal("Warning: " + w));
  if (!writes.length) { showConfiguration(...parts, element("p", { text: "Nothing to write: the device holds the file's values." })); return; }
  parts.push(element("h3", { text: "Would write, in this order:" }), compareTable(writes, "the device", file.name));
  if (plan.body.blocked) { showConfiguration(...parts, refusal(plan.body.blocked + ": nothing can be written now")); return; }
  const go = button("Load these " + writes.length + " values", async () => {
    showConfiguration(element("p", { class: "quiet", text: "Writing…" }));
    const done = await post("/api/configuration/load", { ...file, force, confirm: true, expect: writes.map((w) => w.variable) });
    if (!done.ok) { showConfiguration(refusal(done.body.error)); return; }
    const report = done.body;
    const rows = report.written.map((w) => ({ variable: w.variable, label: w.label, a: w.as_given,
      b: w.error ? "refused: " + w.error : w.changed ? "changed: " + w.value + " (" + w.note + ")" : (w.value || "") + (w.warning ? " (" + w.note + ")" : "") }));
    const result = [element("h3", { text: report.ok ? "Loaded: the device holds the file's values" : "Loaded with problems" }), compareTable(rows, "sent", "the device took")];
    if (report.read_back_error) result.push(refusal("Could not read the device back: " + report.read_back_error));
    if (report.differ.length) result.push(element("h3", { text: "The device holds other values than the file" }), compareTable(report.differ, "the device", file.name));
    showConfiguration(...result);
    loadMenu();
  }, { id: "configuration-confirm" });
  showConfiguration(...parts, element("div", { class: "buttons" }, go, button("Cancel", () => showConfiguration(element("p", { class: "quiet", text: "Nothing was written." })))));
  go.focus();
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
  $("configuration-save").addEventListener("click", saveConfiguration);
  $("configuration-diff").addEventListener("change", (e) => compareConfiguration(e.target));
  $("configuration-load").addEventListener("change", (e) => loadConfiguration(e.target));
  // Esc in a method's dialog cancels the prompt (the method then takes its
  // abort path); once the method has ended it closes the dialog.
  $("method-dialog").addEventListener("cancel", (event) => {
    if (page.method && page.method.running) { event.preventDefault(); cancelMethod(); }
  });
  $("method-dialog").addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.target.tagName !== "INPUT") return;
    event.preventDefault();
    const ok = $("method-ok");
    if (ok) ok.click();
  });
  $("method-form").addEventListener("submit", (event) => {
    event.preventDefault();  // Enter answers with the prompt's first button
    const ok = $("method-ok");
    if (ok) ok.click();
    else if ($("method-close")) $("method-close").click();
  });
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
