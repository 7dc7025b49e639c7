// Cold start of tavro-desktop until both pages have loaded, beside the floor program
// (bench/floor: two windows with tiny pages from a custom scheme), both through WebKitWebDriver.
// Run with bench/cold-start.sh, which provides the desktop session. The two programs start in
// turn, so both see the same machine load. Each run starts a fresh program; the time runs from
// the launch request to the later of the two pages' load events (read from the pages' own
// clocks, so polling adds nothing). It includes the driver's launch and its automation
// handshake, which a normal start does not have, for both programs alike.
//
// After the pages have loaded the program rests for a moment; then the memory of the whole
// program is taken: the UI process and every process below it (web and network processes),
// as resident set (RSS) and proportional set (PSS, shared pages split among their users).
import { readFileSync, realpathSync } from 'node:fs';
import { programTree } from './programProcesses.mjs';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
const restMs = Number(process.env.TAVRO_BENCH_REST_MS ?? 3_000);
const programs = [
  { name: 'floor', binary: process.env.TAVRO_FLOOR_BINARY },
  { name: 'tavro-desktop', binary: process.env.TAVRO_DESKTOP_BINARY },
];
for (const program of programs) {
  if (!program.binary) throw new Error(`no binary for ${program.name}; run bench/cold-start.sh`);
  program.path = realpathSync(program.binary);
  program.totals = [];
  program.rss = [];
  program.pss = [];
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** RSS and PSS in kB of the program's process and everything below it. */
function programMemory(path) {
  const members = programTree(path);
  let rss = 0;
  let pss = 0;
  for (const pid of members.keys()) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended while measured
    }
  }
  return { rss, pss, processes: members.size };
}

async function coldStart(program) {
  const launched = Date.now();
  const app = await DesktopSession.start({ binary: program.binary });
  try {
    const pages = await app.pages({ timeoutMs: 60_000, pollMs: 10 });
    const loadedAt = {};
    for (const page of pages) {
      await app.switchTo(page.handle);
      loadedAt[page.role] = await app.execute(
        "const [entry] = performance.getEntriesByType('navigation');" +
          'return performance.timeOrigin + (entry && entry.loadEventEnd > 0 ? entry.loadEventEnd : performance.now());',
      );
    }
    const total = Math.max(loadedAt.bar, loadedAt.workspace) - launched;
    await sleep(restMs);
    return { total, memory: programMemory(program.path) };
  } finally {
    await app.end();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kilobytes) => `${(kilobytes / 1024).toFixed(0)} MiB`;

for (let run = 1; run <= runs; run += 1) {
  // Alternate which program goes first, so neither always starts on a machine just left warm.
  const order = run % 2 === 1 ? programs : [...programs].reverse();
  for (const program of order) {
    const { total, memory } = await coldStart(program);
    program.totals.push(total);
    program.rss.push(memory.rss);
    program.pss.push(memory.pss);
    console.log(
      `run ${run} ${program.name}: both pages loaded ${Math.round(total)} ms, ` +
        `at rest RSS ${mib(memory.rss)}, PSS ${mib(memory.pss)} in ${memory.processes} processes`,
    );
  }
}

const [floor, tavro] = programs;
for (const program of programs) {
  console.log(
    `${program.name}: cold start median ${Math.round(median(program.totals))} ms, ` +
      `memory at rest median RSS ${mib(median(program.rss))}, PSS ${mib(median(program.pss))} (${runs} runs)`,
  );
}
console.log(
  `tavro-desktop / floor: cold start ${(median(tavro.totals) / median(floor.totals)).toFixed(2)}×, ` +
    `RSS ${(median(tavro.rss) / median(floor.rss)).toFixed(2)}×, PSS ${(median(tavro.pss) / median(floor.pss)).toFixed(2)}×`,
);
