// Round axis tick values for a value range.
const NICE_FACTORS = [1, 2, 2.5, 5, 10];
const MAXIMUM_TICKS = 12;

/**
 * Tick values from below `minimum` to above `maximum` in about `steps` round steps. For data
 * of whole numbers (`whole`) the step is a whole number too, so no tick reads "2,5".
 */
export function axisTicks(
  minimum: number,
  maximum: number,
  steps: number,
  whole = false,
): number[] {
  const low = minimum;
  const high = maximum === minimum ? minimum + 1 : maximum;
  const raw = whole ? Math.max(1, (high - low) / steps) : (high - low) / steps;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step =
    (NICE_FACTORS.find(
      (factor) =>
        factor * power >= raw * (1 - 1e-12) && (!whole || Number.isInteger(factor * power)),
    ) ?? 10) * power;
  const tolerance = step / 1000;
  const first = Math.floor((low + tolerance) / step) * step;
  const last = Math.ceil((high - tolerance) / step) * step;
  const ticks: number[] = [];
  for (let index = 0; ticks.length < MAXIMUM_TICKS; index += 1) {
    const value = first + index * step;
    if (value > last + tolerance) break;
    // Rounded to the step's own precision, so 0.1 + 0.2 steps read as 0.3.
    const decimals = Math.max(0, -Math.floor(Math.log10(step)) + 2);
    ticks.push(Number((Math.round(value / step) * step).toFixed(decimals)));
  }
  return ticks;
}
