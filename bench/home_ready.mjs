// Start of tavro-desktop until the workspace home view takes typing: the ask field is on the
// page, outside any inert part, with no overlay over it. Beside it the floor program (two
// windows with tiny pages from a custom scheme) until both its pages have loaded. Both start
// through WebKitWebDriver, in turn, so both see the same machine load; the time runs from the
// launch request to the moment read from the page's own clock. The home view is found by
// polling every 10 ms, so its figure may be up to that much late.
//
// A workspace whose introduction is finished is prepared first (a new student sees the
// introduction instead of the home view), and is left in place for every run; then again with
// 1, 4 and 16 MB of conversation stored (TAVRO_BENCH_SIZES), each beside the same floor.
import { median, prepareWorkspace, untilTrue } from './benchWorkspace.mjs';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
// Stored workspaces to start from, in megabytes of conversation (0: just the settings).
const sizes = (process.env.TAVRO_BENCH_SIZES ?? '0 1 4 16').split(/\s+/).filter(Boolean).map(Number);

const HOME_READY =
  "const field = document.querySelector('.home-view .ask-field__text');" +
  "if (!field || field.closest('[inert]') || document.querySelector('.intro, .settings-layer')) return null;" +
  'return performance.timeOrigin + performance.now();';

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

const floor = [];
const tavro = new Map(sizes.map((size) => [size, []]));
for (const size of sizes) {
  await prepareWorkspace({ megabytes: size });
  for (let run = 1; run <= runs; run += 1) {
    const order = run % 2 === 1 ? ['floor', 'tavro'] : ['tavro', 'floor'];
    for (const name of order) {
      const ms = name === 'floor' ? await floorStart() : await tavroStart();
      (name === 'floor' ? floor : tavro.get(size)).push(ms);
      console.log(
        `${size} MB run ${run} ${name === 'floor' ? 'floor: both pages loaded' : 'tavro-desktop: home view ready'} ${Math.round(ms)} ms`,
      );
    }
  }
}
const floorMedian = median(floor);
console.log(`floor: both pages loaded, median ${Math.round(floorMedian)} ms (${floor.length} runs)`);
for (const [size, times] of tavro) {
  console.log(
    `tavro-desktop with ${size} MB stored: home view ready, median ${Math.round(median(times))} ms` +
      ` (${times.length} runs); / floor: ${(median(times) / floorMedian).toFixed(2)}×`,
  );
}
