// Symbols the PDF draws as vector outlines in place of font glyphs: arrows, checks, boxes,
// stars, geometric and mathematical signs. Paths are in a 1000-unit em, y up from the baseline
// being negative (as in SVG), filled or stroked with a weight factor.

export type SymbolShape = { path: string; fill?: boolean; weight?: number };
export type VectorSymbol = { width: number; shapes: SymbolShape[] };
export type Tone = "ok" | "bad" | "warn" | "accent";

const MID = -270;

function arrowRight(width: number, weight = 1): SymbolShape[] {
  const end = width - 90;
  return [
    {
      path: `M90 ${MID} H${end} M${end - 190} ${MID - 170} L${end} ${MID} L${end - 190} ${MID + 170}`,
      weight,
    },
  ];
}

function arrowLeft(width: number): SymbolShape[] {
  return [{ path: `M${width - 90} ${MID} H90 M280 ${MID - 170} L90 ${MID} L280 ${MID + 170}` }];
}

function star(outer: number, inner: number, fill: boolean): SymbolShape[] {
  const points: string[] = [];
  for (let index = 0; index < 10; index += 1) {
    const radius = index % 2 === 0 ? outer : inner;
    const angle = -Math.PI / 2 + (index * Math.PI) / 5;
    points.push(
      `${(410 + radius * Math.cos(angle)).toFixed(1)} ${(-330 + radius * Math.sin(angle)).toFixed(1)}`,
    );
  }
  return [{ path: `M${points.join(" L")} Z`, fill, weight: fill ? 1 : 0.8 }];
}

function circle(cx: number, cy: number, r: number): string {
  return `M${cx - r} ${cy} A${r} ${r} 0 1 0 ${cx + r} ${cy} A${r} ${r} 0 1 0 ${cx - r} ${cy} Z`;
}

const box = "M110 -640 H670 V-80 H110 Z";

export const VECTOR_SYMBOLS: ReadonlyMap<number, VectorSymbol> = new Map<number, VectorSymbol>([
  [0x2192, { width: 840, shapes: arrowRight(840) }],
  [0x2794, { width: 840, shapes: arrowRight(840, 1.4) }],
  [0x279c, { width: 840, shapes: arrowRight(840, 1.4) }],
  [0x27a1, { width: 840, shapes: arrowRight(840, 1.3) }],
  [0x2190, { width: 840, shapes: arrowLeft(840) }],
  [
    0x2194,
    {
      width: 1000,
      shapes: [
        {
          path: `M90 ${MID} H910 M280 ${MID - 170} L90 ${MID} L280 ${MID + 170} M720 ${MID - 170} L910 ${MID} L720 ${MID + 170}`,
        },
      ],
    },
  ],
  [0x2191, { width: 600, shapes: [{ path: "M300 -20 V-660 M130 -490 L300 -660 L470 -490" }] }],
  [0x2193, { width: 600, shapes: [{ path: "M300 -660 V-20 M130 -190 L300 -20 L470 -190" }] }],
  [
    0x2195,
    {
      width: 600,
      shapes: [
        { path: "M300 -20 V-680 M150 -530 L300 -680 L450 -530 M150 -170 L300 -20 L450 -170" },
      ],
    },
  ],
  [
    0x21d2,
    {
      width: 900,
      shapes: [
        {
          path: `M90 ${MID - 90} H640 M90 ${MID + 90} H640 M560 ${MID - 230} L810 ${MID} L560 ${MID + 230}`,
        },
      ],
    },
  ],
  [
    0x21d0,
    {
      width: 900,
      shapes: [
        {
          path: `M810 ${MID - 90} H260 M810 ${MID + 90} H260 M340 ${MID - 230} L90 ${MID} L340 ${MID + 230}`,
        },
      ],
    },
  ],
  [
    0x21d4,
    {
      width: 1040,
      shapes: [
        {
          path: `M260 ${MID - 90} H780 M260 ${MID + 90} H780 M340 ${MID - 230} L90 ${MID} L340 ${MID + 230} M700 ${MID - 230} L950 ${MID} L700 ${MID + 230}`,
        },
      ],
    },
  ],
  [0x27f6, { width: 1200, shapes: arrowRight(1200) }],
  [0x2713, { width: 760, shapes: [{ path: "M120 -330 L300 -140 L660 -590" }] }],
  [0x2714, { width: 760, shapes: [{ path: "M120 -330 L300 -140 L660 -590", weight: 1.45 }] }],
  [0x2717, { width: 720, shapes: [{ path: "M150 -580 L570 -120 M570 -580 L150 -120" }] }],
  [
    0x2718,
    { width: 720, shapes: [{ path: "M150 -580 L570 -120 M570 -580 L150 -120", weight: 1.45 }] },
  ],
  [0x2605, { width: 820, shapes: star(360, 150, true) }],
  [0x2606, { width: 820, shapes: star(340, 145, false) }],
  [0x2610, { width: 780, shapes: [{ path: box, weight: 0.8 }] }],
  [
    0x2611,
    { width: 780, shapes: [{ path: box, weight: 0.8 }, { path: "M230 -370 L350 -230 L560 -500" }] },
  ],
  [
    0x2612,
    {
      width: 780,
      shapes: [{ path: box, weight: 0.8 }, { path: "M250 -500 L530 -220 M530 -500 L250 -220" }],
    },
  ],
  [0x25a0, { width: 620, shapes: [{ path: "M90 -560 H530 V-120 H90 Z", fill: true }] }],
  [0x25a1, { width: 620, shapes: [{ path: "M110 -540 H510 V-140 H110 Z", weight: 0.8 }] }],
  [0x25aa, { width: 480, shapes: [{ path: "M110 -430 H370 V-170 H110 Z", fill: true }] }],
  [0x25ab, { width: 480, shapes: [{ path: "M120 -420 H360 V-180 H120 Z", weight: 0.7 }] }],
  [0x25cf, { width: 640, shapes: [{ path: circle(320, -300, 230), fill: true }] }],
  [0x25cb, { width: 640, shapes: [{ path: circle(320, -300, 215), weight: 0.8 }] }],
  [0x25e6, { width: 460, shapes: [{ path: circle(230, -290, 120), weight: 0.7 }] }],
  [
    0x25c6,
    { width: 640, shapes: [{ path: "M320 -580 L580 -300 L320 -20 L60 -300 Z", fill: true }] },
  ],
  [
    0x2666,
    { width: 640, shapes: [{ path: "M320 -580 L580 -300 L320 -20 L60 -300 Z", fill: true }] },
  ],
  [
    0x25c7,
    { width: 640, shapes: [{ path: "M320 -570 L570 -300 L320 -30 L70 -300 Z", weight: 0.8 }] },
  ],
  [0x25b6, { width: 620, shapes: [{ path: "M110 -580 L540 -320 L110 -60 Z", fill: true }] }],
  [0x25ba, { width: 620, shapes: [{ path: "M110 -520 L540 -320 L110 -120 Z", fill: true }] }],
  [0x25b8, { width: 520, shapes: [{ path: "M120 -470 L420 -300 L120 -130 Z", fill: true }] }],
  [0x25b2, { width: 660, shapes: [{ path: "M330 -620 L590 -80 L70 -80 Z", fill: true }] }],
  [0x25bc, { width: 660, shapes: [{ path: "M70 -620 L590 -620 L330 -80 Z", fill: true }] }],
  [0x25c4, { width: 620, shapes: [{ path: "M510 -520 L80 -320 L510 -120 Z", fill: true }] }],
  [
    0x26a0,
    {
      width: 880,
      shapes: [
        { path: "M440 -700 L820 -20 L60 -20 Z", weight: 0.9 },
        { path: "M440 -480 V-230" },
        { path: circle(440, -120, 40), fill: true },
      ],
    },
  ],
  [0x2264, { width: 572, shapes: [{ path: "M470 -560 L110 -390 L470 -220 M110 -110 H470" }] }],
  [0x2265, { width: 572, shapes: [{ path: "M110 -560 L470 -390 L110 -220 M110 -110 H470" }] }],
  [0x2260, { width: 572, shapes: [{ path: "M100 -370 H470 M100 -190 H470 M380 -520 L190 -40" }] }],
  [
    0x2248,
    {
      width: 572,
      shapes: [
        { path: "M100 -350 Q190 -430 285 -360 T470 -370 M100 -190 Q190 -270 285 -200 T470 -210" },
      ],
    },
  ],
  [
    0x2245,
    {
      width: 572,
      shapes: [{ path: "M100 -430 Q190 -510 285 -440 T470 -450 M100 -300 H470 M100 -160 H470" }],
    },
  ],
  [0x2261, { width: 572, shapes: [{ path: "M100 -420 H470 M100 -280 H470 M100 -140 H470" }] }],
  [0x2212, { width: 572, shapes: [{ path: "M100 -280 H470" }] }],
  [0x2219, { width: 300, shapes: [{ path: circle(150, -280, 60), fill: true }] }],
  [0x22c5, { width: 300, shapes: [{ path: circle(150, -280, 50), fill: true }] }],
  [
    0x221e,
    {
      width: 820,
      shapes: [
        {
          path: "M410 -280 C330 -420 110 -420 110 -280 C110 -140 330 -140 410 -280 C490 -420 710 -420 710 -280 C710 -140 490 -140 410 -280 Z",
        },
      ],
    },
  ],
  [0x221a, { width: 640, shapes: [{ path: "M60 -330 L180 -380 L300 -40 L470 -720 H620" }] }],
  [
    0x222b,
    {
      width: 460,
      shapes: [{ path: "M390 -700 C330 -760 260 -720 250 -620 L210 -80 C200 20 130 40 70 -10" }],
    },
  ],
  [
    0x2208,
    {
      width: 620,
      shapes: [
        {
          path: "M520 -520 H330 C200 -520 130 -430 130 -300 C130 -170 200 -80 330 -80 H520 M130 -300 H480",
        },
      ],
    },
  ],
  [
    0x2209,
    {
      width: 620,
      shapes: [
        {
          path: "M520 -520 H330 C200 -520 130 -430 130 -300 C130 -170 200 -80 330 -80 H520 M130 -300 H480 M430 -640 L210 40",
        },
      ],
    },
  ],
  [0x2200, { width: 640, shapes: [{ path: "M90 -700 L320 -20 L550 -700 M170 -460 H470" }] }],
  [0x2203, { width: 560, shapes: [{ path: "M100 -700 H440 V-20 H100 M160 -360 H440" }] }],
  [
    0x2282,
    {
      width: 620,
      shapes: [
        { path: "M510 -520 H330 C200 -520 130 -430 130 -300 C130 -170 200 -80 330 -80 H510" },
      ],
    },
  ],
  [
    0x2283,
    {
      width: 620,
      shapes: [
        { path: "M110 -520 H290 C420 -520 490 -430 490 -300 C490 -170 420 -80 290 -80 H110" },
      ],
    },
  ],
  [
    0x2229,
    {
      width: 640,
      shapes: [
        { path: "M120 -40 V-330 C120 -480 210 -560 320 -560 C430 -560 520 -480 520 -330 V-40" },
      ],
    },
  ],
  [
    0x222a,
    {
      width: 640,
      shapes: [
        { path: "M120 -560 V-270 C120 -120 210 -40 320 -40 C430 -40 520 -120 520 -270 V-560" },
      ],
    },
  ],
  [
    0x221d,
    {
      width: 660,
      shapes: [
        {
          path: "M560 -430 C480 -430 400 -380 330 -280 C260 -180 210 -150 160 -150 C110 -150 90 -210 90 -280 C90 -350 110 -410 160 -410 C210 -410 260 -380 330 -280 C400 -180 480 -130 560 -130",
        },
      ],
    },
  ],
  [0x2207, { width: 680, shapes: [{ path: "M80 -700 H600 L340 -20 Z" }] }],
  [0x25af, { width: 560, shapes: [{ path: "M100 -700 H460 V0 H100 Z", weight: 0.6 }] }],
]);

export const BOX_SYMBOL = 0x25af;
/** Stands for a line over the previous letter (a combining macron or overline). */
export const OVERLINE_SYMBOL = -1;

export const EMOJI_SYMBOLS: ReadonlyMap<number, { symbol: number; tone?: Tone }> = new Map([
  [0x2705, { symbol: 0x2713, tone: "ok" as Tone }],
  [0x1f5f8, { symbol: 0x2713, tone: "ok" as Tone }],
  [0x2611, { symbol: 0x2611, tone: "ok" as Tone }],
  [0x2714, { symbol: 0x2714, tone: "ok" as Tone }],
  [0x274c, { symbol: 0x2717, tone: "bad" as Tone }],
  [0x274e, { symbol: 0x2717, tone: "bad" as Tone }],
  [0x2716, { symbol: 0x2717 }],
  [0x26a0, { symbol: 0x26a0, tone: "warn" as Tone }],
  [0x1f6a8, { symbol: 0x26a0, tone: "warn" as Tone }],
  [0x26d4, { symbol: 0x26a0, tone: "bad" as Tone }],
  [0x2b50, { symbol: 0x2605, tone: "warn" as Tone }],
  [0x1f31f, { symbol: 0x2605, tone: "warn" as Tone }],
  [0x27a1, { symbol: 0x2192 }],
  [0x1f449, { symbol: 0x2192 }],
  [0x2b05, { symbol: 0x2190 }],
  [0x2b06, { symbol: 0x2191 }],
  [0x2b07, { symbol: 0x2193 }],
  [0x2194, { symbol: 0x2194 }],
  [0x1f4cc, { symbol: 0x25b8, tone: "accent" as Tone }],
  [0x1f4cd, { symbol: 0x25b8, tone: "accent" as Tone }],
  [0x1f539, { symbol: 0x25c6, tone: "accent" as Tone }],
  [0x1f537, { symbol: 0x25c6, tone: "accent" as Tone }],
  [0x1f538, { symbol: 0x25c6, tone: "warn" as Tone }],
  [0x1f536, { symbol: 0x25c6, tone: "warn" as Tone }],
  [0x25aa, { symbol: 0x25aa }],
  [0x25ab, { symbol: 0x25ab }],
  [0x25b6, { symbol: 0x25b6 }],
  [0x25fc, { symbol: 0x25a0 }],
  [0x25fb, { symbol: 0x25a1 }],
  [0x1f534, { symbol: 0x25cf, tone: "bad" as Tone }],
  [0x1f7e2, { symbol: 0x25cf, tone: "ok" as Tone }],
  [0x1f7e1, { symbol: 0x25cf, tone: "warn" as Tone }],
  [0x1f535, { symbol: 0x25cf, tone: "accent" as Tone }],
]);

export const REPLACEMENTS: ReadonlyMap<number, string> = new Map([
  [0x2010, "-"],
  [0x2011, "-"],
  [0x2043, "-"],
  [0x2012, "–"],
  [0x2015, "—"],
  [0x2044, "/"],
  [0x2215, "/"],
  [0x2216, "\\"],
  [0x2217, "*"],
  [0x2236, ":"],
  [0x223c, "~"],
  [0x2211, "Σ"],
  [0x220f, "Π"],
  [0x2206, "Δ"],
  [0x2126, "Ω"],
  [0x22ef, "…"],
  [0x226a, "«"],
  [0x226b, "»"],
  [0x2103, "°C"],
  [0x2109, "°F"],
  [0x2757, "!"],
  [0x2755, "!"],
  [0x2753, "?"],
  [0x2754, "?"],
  [0x203c, "!!"],
  [0x2049, "!?"],
  [0x201f, "“"],
  [0x201b, "‘"],
  [0x2116, "Nr."],
  [0x00b5, "µ"],
  [0x2022, "•"],
  [0x2032, "′"],
  [0x2033, "″"],
  [0x2122, "™"],
]);

const INVISIBLE_RANGES: [number, number][] = [
  [0x0000, 0x0008],
  [0x000b, 0x001f],
  [0x007f, 0x009f],
  [0x00ad, 0x00ad],
  [0x034f, 0x034f],
  [0x061c, 0x061c],
  [0x115f, 0x1160],
  [0x17b4, 0x17b5],
  [0x180b, 0x180f],
  [0x200b, 0x200f],
  [0x202a, 0x202e],
  [0x2060, 0x206f],
  [0x20e3, 0x20e3],
  [0x3164, 0x3164],
  [0xfe00, 0xfe0f],
  [0xfeff, 0xfeff],
  [0x1f3fb, 0x1f3ff],
  [0xe0000, 0xe007f],
];

function isInvisible(codePoint: number): boolean {
  return INVISIBLE_RANGES.some(([low, high]) => codePoint >= low && codePoint <= high);
}

/** The text without the invisible characters (joiners, selectors, tone modifiers, tags, …). */
export function withoutInvisible(text: string): string {
  let result = "";
  for (const character of text) if (!isInvisible(character.codePointAt(0)!)) result += character;
  return result;
}
