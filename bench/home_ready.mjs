// Start of tavro-desktop until the workspace home view takes typing: the ask field is on the
// page, outside any inert part, with no overlay over it. Beside it the floor program (two
// windows with tiny pages from a custom scheme) until both its pages have loaded. Both start
// through WebKitWebDriver, in turn, so both see the same machine load; the time runs from the
// launch request to the moment read from the page's own clock. The home view is found by
// polling every 10 ms, so its figure may be up to that much late.
//
// A workspace whose introduction is finished is prepared first (a new student sees the
// introduction instead of the home view), and is left in place for every run.
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const HOME_READY =
  "const field = document.querySelector('.home-view .ask-field__text');" +
  "if (!field || field.closest('[inert]') || document.querySelector('.intro, .settings-layer')) return null;" +
  'return performance.timeOrigin + performance.now();';

async function untilTrue(app, script, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.execute(script);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out');
    await sleep(10);
  }
}

async function prepareWorkspace() {
  await rm(join(DATA, 'workspace.enc'), { force: true });
  const app = await DesktopSession.start();
  try {
    await app.pages();
    await app.useWindow('workspace');
    await untilTrue(app, "return document.querySelector('.intro__footer > button') !== null;");
    await app.execute("document.querySelector('.intro__footer > button').click();");
    for (let i = 0; i < 100; i += 1) {
      const loaded = await app.invoke('load_workspace');
      if (loaded.ok && JSON.parse(loaded.ok).settings.onboarded === true) return;
      await sleep(100);
    }
    throw new Error('the finished introduction was not stored');
  } finally {
    await app.end();
  }
}

async function floorStart() {
  const launched = Date.now();
  const app = await DesktopSession.start({ binary: process.env.TAVRO_FLOOR_BINARY });
  try {
    const pages = await app.pages({ timeoutMs: 60_000, pollMs: 10 });
    let last = 0;
    for (const page of pages) {
      await app.switchTo(page.handle);
      last = Math.max(
        last,
        await app.execute(
          "const [entry] = performance.getEntriesByType('navigation');" +
            'return performance.timeOrigin + (entry && entry.loadEventEnd > 0 ? entry.loadEventEnd : performance.now());',
        ),
      );
    }
    return last - launched;
  } finally {
    await app.end();
  }
}

async function tavroStart() {
  const launched = Date.now();
  const app = await DesktopSession.start();
  try {
    await app.pages({ timeoutMs: 60_000, pollMs: 10 });
    await app.useWindow('workspace');
    return (await untilTrue(app, HOME_READY)) - launched;
  } finally {
    await app.end();
  }
}

await prepareWorkspace();
const floor = [];
const tavro = [];
for (let run = 1; run <= runs; run += 1) {
  const order = run % 2 === 1 ? ['floor', 'tavro'] : ['tavro', 'floor'];
  for (const name of order) {
    const ms = name === 'floor' ? await floorStart() : await tavroStart();
    (name === 'floor' ? floor : tavro).push(ms);
    console.log(`run ${run} ${name === 'floor' ? 'floor: both pages loaded' : 'tavro-desktop: home view ready'} ${Math.round(ms)} ms`);
  }
}
console.log(`floor: both pages loaded, median ${Math.round(median(floor))} ms (${runs} runs)`);
console.log(`tavro-desktop: workspace home view ready, median ${Math.round(median(tavro))} ms (${runs} runs)`);
console.log(`tavro-desktop home view / floor: ${(median(tavro) / median(floor)).toFixed(2)}×`);
