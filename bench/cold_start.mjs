// Cold start of tavro-desktop until both pages have loaded, measured through WebKitWebDriver.
// Run with bench/cold-start.sh, which provides the desktop session. Each run starts a fresh
// program; the time runs from the launch request to the later of the two pages' load events
// (read from the pages' own clocks, so polling adds nothing). It includes the driver's launch
// and its automation handshake, which a normal start does not have.
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
const totals = [];

for (let run = 1; run <= runs; run += 1) {
  const launched = Date.now();
  const app = await DesktopSession.start();
  const connected = Date.now();
  const pages = await app.pages({ timeoutMs: 60_000, pollMs: 10 });
  const loadedAt = {};
  for (const page of pages) {
    await app.switchTo(page.handle);
    loadedAt[page.role] = await app.execute(
      "const [entry] = performance.getEntriesByType('navigation');" +
        'return performance.timeOrigin + (entry && entry.loadEventEnd > 0 ? entry.loadEventEnd : performance.now());',
    );
  }
  await app.end();
  const total = Math.max(loadedAt.bar, loadedAt.workspace) - launched;
  totals.push(total);
  console.log(
    `run ${run}: connected ${connected - launched} ms, bar loaded ${Math.round(loadedAt.bar - launched)} ms, ` +
      `workspace loaded ${Math.round(loadedAt.workspace - launched)} ms`,
  );
}

totals.sort((a, b) => a - b);
const median = totals[Math.floor(totals.length / 2)];
console.log(
  `cold start to both pages loaded: median ${Math.round(median)} ms, ` +
    `fastest ${Math.round(totals[0])} ms (${totals.length} runs)`,
);
