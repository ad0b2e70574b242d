// Pure rules of the environment manager: colours, names, ids and the environment file reader.
import type { Environment, Variable } from '../../model/types';
import { newId } from '../../model/ids';

/** The first entry is the colour shown when an environment has none. */
export const ENV_PALETTE = ['#6a7282', '#ef4444', '#22c55e', '#3b82f6', '#f59e0b', '#ec4899', '#14b8a6', '#8b5cf6'] as const;
export const DEFAULT_ENV_COLOR = ENV_PALETTE[0];
/** Where the hue slider starts for an environment without a colour. */
export const DEFAULT_HUE = 200;

const hex2 = (share: number) => Math.round(share * 255).toString(16).padStart(2, '0');

/** A fully saturated colour for a hue in degrees, as lower-case "#rrggbb". */
export function hueToHex(hue: number): string {
  const h = ((Math.round(hue) % 360) + 360) % 360;
  const u = h / 60;
  const x = 1 - Math.abs((u % 2) - 1);
  let rgb: [number, number, number];
  if (u < 1) rgb = [1, x, 0];
  else if (u < 2) rgb = [x, 1, 0];
  else if (u < 3) rgb = [0, 1, x];
  else if (u < 4) rgb = [0, x, 1];
  else if (u < 5) rgb = [x, 0, 1];
  else rgb = [1, 0, x];
  return `#${rgb.map(hex2).join('')}`;
}

/** The hue (0-359) of a "#rrggbb" colour; the slider's start without a readable colour. */
export function hexToHue(color: string | undefined | null): number {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color ?? '');
  if (!m) return DEFAULT_HUE;
  const [r, g, b] = [m[1], m[2], m[3]].map((p) => parseInt(p, 16) / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return Math.round(((h * 60) % 360 + 360) % 360) % 360;
}

export const isPaletteColor = (color: string | undefined) => !!color && (ENV_PALETTE as readonly string[]).includes(color.toLowerCase());

/** "env-<ms>", with "-2", "-3"… when that id is taken already. */
export function uniqueEnvironmentId(now: number, taken: Iterable<string>): string {
  const ids = new Set(taken);
  const base = `env-${now}`;
  if (!ids.has(base)) return base;
  for (let n = 2; ; n++) if (!ids.has(`${base}-${n}`)) return `${base}-${n}`;
}

/** The name an imported environment gets beside the names already in the list. */
export function importedName(name: string, existing: readonly string[]): string {
  const names = new Set(existing);
  if (!names.has(name)) return name;
  const first = `${name} (Imported)`;
  if (!names.has(first)) return first;
  for (let n = 1; ; n++) if (!names.has(`${name} (Imported ${n})`)) return `${name} (Imported ${n})`;
}

/** Case-insensitive name filter of the list. */
export function filterEnvironments<T extends { name: string }>(list: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  return q ? list.filter((e) => (e.name ?? '').toLowerCase().includes(q)) : [...list];
}

/** Which environment is active after `deletedId` leaves the list: the first remaining one of the list. */
export function activeAfterDelete(list: readonly Environment[], deletedId: string, activeId: string | null): string | null {
  if (activeId !== deletedId) return activeId;
  return list.find((e) => e.id !== deletedId)?.id ?? null;
}

export class EnvironmentFileError extends Error {}
export const INVALID_ENV_FILE = 'Invalid environment file.';

/**
 * Reads an environment file's text into a new record for the active workspace. Throws
 * EnvironmentFileError(INVALID_ENV_FILE) for a file of another kind, SyntaxError for text that is not JSON.
 */
export function environmentFromFile(
  text: string,
  opts: { id: string; workspaceId: string; existingNames: readonly string[]; makeId?: () => string },
): Environment {
  const data: unknown = JSON.parse(text);
  if (!data || typeof data !== 'object' || Array.isArray(data)) throw new EnvironmentFileError(INVALID_ENV_FILE);
  const file = data as Record<string, unknown>;
  if (file._tolvek_variable_scope !== 'environment') throw new EnvironmentFileError(INVALID_ENV_FILE);
  const rawName = typeof file.name === 'string' && file.name ? file.name : 'Imported Environment';
  const makeId = opts.makeId ?? newId;
  const values = Array.isArray(file.values) ? file.values : [];
  const variables: Variable[] = values
    .filter((v): v is Record<string, unknown> => !!v && typeof v === 'object')
    .map((v) => ({
      id: makeId(),
      key: typeof v.key === 'string' ? v.key : '',
      value: typeof v.value === 'string' ? v.value : '',
      // Any type other than "secret" behaves as a plain variable.
      type: (typeof v.type === 'string' && v.type ? v.type : 'text') as Variable['type'],
      enabled: v.enabled !== false,
    }));
  const env: Environment = { id: opts.id, name: importedName(rawName, opts.existingNames), variables, workspaceId: opts.workspaceId };
  if (typeof file.color === 'string' && file.color) env.color = file.color;
  return env;
}
