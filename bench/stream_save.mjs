// A minute-long answer from a stand-in Ollama (a word every 100 ms) while the workspace holds
// 0 MB and then 40 MB of earlier conversation. While it streams, a page timer ticking every
// 50 ms measures the longest gap of the workspace page's main thread (a tick that comes late
// was held up by work on that thread: encoding, hashing or handing over a save), and /proc
// gives the CPU time of tavro-desktop with every process below it (the web processes). The
// 0 MB run is the counterpart: the same answer, the same page, nothing stored to carry along.
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';

import { prepareWorkspace, sleep, untilTrue } from './benchWorkspace.mjs';
import { connectOllama, storedWorkspace, type } from '../tests/e2e/page-actions.mjs';
import { start } from '../tests/e2e/program-end.mjs';

const sizes = (process.env.TAVRO_BENCH_SIZES ?? '0 40').split(/\s+/).filter(Boolean).map(Number);
const seconds = Number(process.env.TAVRO_BENCH_SECONDS ?? 60);
const WORD_MS = 100;
const TICK_MS = 50;
// Linux counts process times in clock ticks of 1/100 s (CLK_TCK).
const ticksPerSecond = 100;

let asked = 0;
const server = createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => (body += chunk));
  req.on('end', async () => {
    if (req.url === '/api/tags') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
      return;
    }
    asked += 1;
    let closed = false;
    res.on('close', () => (closed = true));
    res.writeHead(200, { 'content-type': 'application/x-ndjson' });
    const words = Math.round((seconds * 1000) / WORD_MS);
    for (let n = 1; n <= words && !closed; n += 1) {
      res.write(JSON.stringify({ message: { role: 'assistant', content: `Wort${n} ` }, done: false }) + '\n');
      await sleep(WORD_MS);
    }
    if (!closed) res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
  });
});
await new Promise((resolve) => server.listen(11434, '127.0.0.1', resolve));

// The program and every process below it (its web processes).
function family(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const members = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (members.has(parent) && !members.has(pid)) {
        members.add(pid);
        grew = true;
      }
    }
  }
  return [...members];
}

// CPU seconds (user and system) used so far by each process of the family.
function cpuTimes(root) {
  const times = new Map();
  for (const pid of family(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times.set(pid, (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    } catch {
      // gone
    }
  }
  return times;
}
const used = (before, after) =>
  [...after].reduce((sum, [pid, time]) => sum + time - (before.get(pid) ?? 0), 0);
// Where the time went: each process's share, largest first ("WebKitWebProcess" once per page).
function shares(before, after) {
  const rows = [];
  for (const [pid, time] of after) {
    let name = String(pid);
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      // gone
    }
    rows.push(`${name} ${(time - (before.get(pid) ?? 0)).toFixed(1)} s`);
  }
  return rows.filter((row) => !row.endsWith(' 0.0 s')).sort((a, b) => parseFloat(b.split(' ').at(-2)) - parseFloat(a.split(' ').at(-2)));
}

// The longest gap, and the longest ones with when they ended (ms after the question was sent).
const WATCH =
  `window.__benchGap = 0; window.__benchGaps = []; let last = performance.now();` +
  `window.__benchTimer = setInterval(() => { const now = performance.now(); const gap = now - last - ${TICK_MS};` +
  ` window.__benchGap = Math.max(window.__benchGap, gap);` +
  ` if (gap > 100) window.__benchGaps.push([Math.round(gap), Math.round(now - (window.__benchSent ?? now))]);` +
  ` last = now; }, ${TICK_MS});`;
const ANSWERED =
  "const items = [...document.querySelectorAll('.chat-view__messages > li')];" +
  `return (items.at(-1)?.textContent ?? '').includes('Wort${Math.round((seconds * 1000) / WORD_MS)} ') ||` +
  ` (items.at(-1)?.textContent ?? '').includes('Wort${Math.round((seconds * 1000) / WORD_MS)}');`;

const results = [];
for (const size of sizes) {
  await prepareWorkspace({ megabytes: size });
  const { app, pid } = await start();
  try {
    await app.pages();
    await app.useWindow('workspace');
    await untilTrue(app, "return document.querySelector('.home-view .ask-field__text') !== null;");
    if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);
    // Settle after start-up and the connection's own save.
    await sleep(3_000);
    await app.execute(WATCH);
    const before = cpuTimes(pid);
    const t0 = Date.now();
    await app.execute('window.__benchSent = performance.now();');
    await type(app, '.ask-field__text', `Zähl bitte langsam bis ${seconds * 10}.\uE007`);
    await untilTrue(app, ANSWERED, (seconds + 60) * 1000);
    // The last write of the answer.
    await sleep(3_000);
    const after = cpuTimes(pid);
    const cpu = used(before, after);
    const gap = await app.execute('clearInterval(window.__benchTimer); return window.__benchGap;');
    const gaps = await app.execute('return window.__benchGaps.sort((a, b) => b[0] - a[0]).slice(0, 3);');
    // The answer's first moments (the question sent, the 3-D mascot starting) are not saving.
    const streamingGap = Math.max(
      0,
      ...(await app.execute('return window.__benchGaps;')).filter(([, at]) => at >= 2_000).map(([ms]) => ms),
    );
    results.push({ size, gap, streamingGap, cpu, wall: (Date.now() - t0) / 1000 });
    console.log(
      `${size} MB stored: longest main-thread gap ${Math.round(gap)} ms, program CPU ${cpu.toFixed(2)} s` +
        ` over ${((Date.now() - t0) / 1000).toFixed(0)} s (${shares(before, after).join(', ')});` +
        ` gaps over 100 ms: ${gaps.map(([ms, at]) => `${ms} ms at ${(at / 1000).toFixed(1)} s`).join(', ') || 'none'}`,
    );
  } catch (error) {
    console.log(`${size} MB stored: ${error.message}`);
    throw error;
  } finally {
    await app.end().catch((error) => console.log(`ending the program: ${error.message}`));
  }
}
server.close();
const base = results.find((result) => result.size === 0);
const streaming = (result) => (result.streamingGap > 0 ? `${Math.round(result.streamingGap)} ms` : 'none over 100 ms');
for (const result of results) {
  if (result === base || base === undefined) continue;
  console.log(
    `${result.size} MB / 0 MB: CPU ${(result.cpu / base.cpu).toFixed(2)}× (goal ≤ 1.5×),` +
      ` longest gap ${Math.round(result.gap)} ms beside ${Math.round(base.gap)} ms (goal ≤ 200 ms),` +
      ` while the answer streams ${streaming(result)} beside ${streaming(base)}`,
  );
}
