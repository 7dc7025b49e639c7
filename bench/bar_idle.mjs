// CPU use of tavro-desktop at rest beside the floor program (bench/floor: two windows with tiny
// pages from a custom scheme), in per cent of one core, as medians of alternating runs and their
// ratio. Four cases, each started fresh through WebKitWebDriver and measured only after its
// pages have booted and settled: the bar collapsed with the workspace hidden (a start at login),
// the bar expanded with the pointer resting on its island, the workspace's home view shown, and
// the floor. Every process of a program counts (the UI process and the web and network
// processes below it); the driver sends nothing while measuring. Also prints which renderer the
// program found for WebGL (a software renderer draws on the main processor, in threads named
// llvmpipe-N). Run with bench/bar-idle.sh, which provides the desktop session.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, realpathSync } from 'node:fs';
import { median, prepareWorkspace, sleep, untilTrue } from './benchWorkspace.mjs';
import { programTree } from './programProcesses.mjs';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';
import { findWindow, windowGeometry } from '../tests/e2e/x11.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 3);
const seconds = Number(process.env.TAVRO_BENCH_SECONDS ?? 20);
const settleMs = Number(process.env.TAVRO_BENCH_SETTLE_MS ?? 5_000);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const HOME_READY =
  "const field = document.querySelector('.home-view .ask-field__text');" +
  "return Boolean(field && !field.closest('[inert]') && !document.querySelector('.intro, .settings-layer'));";

const cases = [
  {
    name: 'bar collapsed, workspace hidden',
    binary: process.env.TAVRO_DESKTOP_BINARY,
    args: ['--autostart'],
    // The hover thread's 30 ms pointer poll alone costs about one floor.
    goal: 3,
  },
  {
    name: 'bar expanded, pointer on the island',
    binary: process.env.TAVRO_DESKTOP_BINARY,
    args: ['--autostart'],
    ready: async (app) => {
      await app.useWindow('bar');
      const bar = await findWindow('Tavro — Avatar');
      if (bar === null) throw new Error('the bar window did not show');
      const g = await windowGeometry(bar);
      execFileSync('xdotool', ['mousemove', String(g.x + 160), String(g.y + 14)]);
      await untilTrue(
        app,
        "return document.querySelector('[data-widget-expanded]')?.dataset.widgetExpanded === 'true';",
      );
    },
    goal: '≤ 60 % of one core',
  },
  {
    name: 'workspace home view shown',
    binary: process.env.TAVRO_DESKTOP_BINARY,
    ready: async (app) => {
      await app.useWindow('workspace');
      await untilTrue(app, HOME_READY);
    },
    goal: 5,
  },
  { name: 'floor', binary: process.env.TAVRO_FLOOR_BINARY },
];

// Threads of Mesa's software renderer in the program's processes.
function softwareThreads(tree) {
  let count = 0;
  for (const pid of tree.keys()) {
    try {
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        const name = readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8');
        if (/^(llvmpipe|lp)-/.test(name)) count += 1;
      }
    } catch {
      // ended meanwhile
    }
  }
  return count;
}

async function measure(test) {
  const app = await DesktopSession.start({ binary: test.binary, args: test.args ?? [] });
  try {
    await app.pages({ timeoutMs: 60_000 });
    // The pointer away from the bar and the mascot unless the case puts it somewhere, then a
    // moment for the pages to settle.
    execFileSync('xdotool', ['mousemove', '5', '700']);
    await test.ready?.(app);
    const renderer =
      test.binary === process.env.TAVRO_DESKTOP_BINARY
        ? await app.execute('return window.__TAVRO_NATIVE__?.renderer ?? null;')
        : undefined;
    await sleep(settleMs);
    const path = realpathSync(test.binary);
    const before = programTree(path);
    await sleep(seconds * 1000);
    const after = programTree(path);
    const shares = [];
    let total = 0;
    for (const [pid, p] of after) {
      // A process started meanwhile counts from zero.
      const used = (p.ticks - (before.get(pid)?.ticks ?? 0)) / ticksPerSecond / seconds;
      total += used;
      shares.push({ name: p.name, share: 100 * used });
    }
    return { total: 100 * total, shares, renderer, softwareThreads: softwareThreads(after) };
  } finally {
    await app.end();
  }
}

const results = new Map(cases.map((test) => [test.name, []]));
await prepareWorkspace();
for (let run = 1; run <= runs; run += 1) {
  // Each run starts with another case, so no case always meets the machine just left warm.
  const order = cases.map((_, n) => cases[(n + run - 1) % cases.length]);
  for (const test of order) {
    const result = await measure(test);
    results.get(test.name).push(result.total);
    const split = result.shares
      .sort((a, b) => b.share - a.share)
      .map((p) => `${p.name} ${p.share.toFixed(2)}`)
      .join(', ');
    console.log(`run ${run} ${test.name}: ${result.total.toFixed(2)} % (${split})`);
    if (result.renderer !== undefined) {
      console.log(
        `  renderer the program detected: ${result.renderer ?? 'unknown'}` +
          `; software renderer threads: ${result.softwareThreads}`,
      );
    }
  }
}

const floor = median(results.get('floor'));
console.log(`idle ${seconds} s after ${settleMs / 1000} s settling, medians of ${runs} runs:`);
for (const test of cases) {
  const value = median(results.get(test.name));
  const ratio = floor > 0 ? `${(value / floor).toFixed(2)}× floor` : 'floor used no measurable CPU';
  const goal =
    test.goal === undefined
      ? ''
      : typeof test.goal === 'number'
        ? ` (goal ≤ ${test.goal}×)`
        : ` (goal ${test.goal})`;
  console.log(`  ${test.name}: ${value.toFixed(2)} % of one core, ${ratio}${goal}`);
}
