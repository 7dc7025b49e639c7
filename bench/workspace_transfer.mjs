// load_workspace and save_workspace of 1, 4, 16 and 50 MB drafts, timed in the page from the
// call to the settled promise, beside OpenSSL on the same bytes in the same run: `openssl enc
// -d` for a load, `openssl enc` and `sync` for a save. Runs alternate between the program and
// its counterpart; medians and their ratio are printed. The draft is built in the page (never
// sent through the driver); it is a JSON array of chat-like texts, which the pages refuse as a
// workspace, so neither page saves over it while the benchmark runs.
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
const sizes = (process.env.TAVRO_BENCH_SIZES ?? '1,4,16,50').split(',').map(Number);
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: builds a draft of about `megabytes` MB (variant `v` makes drafts differ), saves it
// over whatever is stored and reports the time of the save call alone.
const SAVE = `
const [megabytes, v, done] = arguments;
(async () => {
  const invoke = window.__TAVRO_NATIVE__.invoke;
  const piece = JSON.stringify('Die Photosynthese wandelt Lichtenergie in chemische Energie um. "Zitat" – Grüße ' + v);
  const count = Math.ceil((megabytes * 1e6) / (piece.length + 1));
  const data = '[' + new Array(count).fill(piece).join(',') + ']';
  const stored = await invoke('load_workspace');
  let expectedHash = null;
  if (stored !== null) {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(stored));
    expectedHash = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  }
  const t0 = performance.now();
  await invoke('save_workspace', { data, expectedHash });
  done({ ms: performance.now() - t0, bytes: new TextEncoder().encode(data).length });
})().catch((error) => done({ error: JSON.stringify(error) ?? String(error) }));`;

const LOAD = `
const [done] = arguments;
const t0 = performance.now();
window.__TAVRO_NATIVE__.invoke('load_workspace').then(
  (text) => done({ ms: performance.now() - t0, length: text === null ? 0 : text.length }),
  (error) => done({ error: JSON.stringify(error) }));`;

function timed(command, args) {
  const t0 = process.hrtime.bigint();
  const result = spawnSync(command, args, { stdio: 'ignore' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed`);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const dir = mkdtempSync(join(tmpdir(), 'tavro-transfer-'));
const key = randomBytes(32).toString('hex');
const iv = randomBytes(16).toString('hex');
const cipher = ['-aes-256-ctr', '-K', key, '-iv', iv];

rmSync(join(DATA, 'workspace.enc'), { force: true });
const app = await DesktopSession.start();
try {
  await app.pages();
  await app.useWindow('workspace');
  await app.setScriptTimeout(600_000);
  console.log('size   load ms  openssl -d ms  ratio   save ms  openssl+sync ms  ratio');
  for (const mb of sizes) {
    const plain = join(dir, 'plain');
    const sealed = join(dir, 'sealed');
    writeFileSync(plain, randomBytes(Math.round(mb * 1e6)));
    const load = [];
    const save = [];
    const dec = [];
    const enc = [];
    for (let run = 0; run < runs; run += 1) {
      const saved = await app.executeAsync(SAVE, [mb, `${mb}-${run}`]);
      if (saved.error) throw new Error(`save failed: ${saved.error}`);
      save.push(saved.ms);
      enc.push(timed('sh', ['-c', `openssl enc ${cipher.join(' ')} -in ${plain} -out ${sealed} && sync`]));
      await sleep(1000); // lets the other page finish with the update it was told about
      const loaded = await app.executeAsync(LOAD);
      if (loaded.error) throw new Error(`load failed: ${loaded.error}`);
      load.push(loaded.ms);
      dec.push(timed('openssl', ['enc', '-d', ...cipher, '-in', sealed, '-out', join(dir, 'out')]));
    }
    const [l, d, s, e] = [median(load), median(dec), median(save), median(enc)];
    console.log(
      `${String(mb).padStart(3)} MB ${l.toFixed(0).padStart(8)} ${d.toFixed(0).padStart(14)} ` +
        `${(l / d).toFixed(2).padStart(6)} ${s.toFixed(0).padStart(9)} ${e.toFixed(0).padStart(16)} ` +
        `${(s / e).toFixed(2).padStart(6)}`,
    );
  }
} finally {
  await app.end();
  rmSync(dir, { recursive: true, force: true });
}
