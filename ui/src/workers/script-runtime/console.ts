// The console a script is given: four methods, each call one line of its arguments as JSON text.
export const MAX_LOG_LINES = 10_000;
export const MAX_LOG_CHARS = 4 * 1024 * 1024;
export const TRUNCATED_LINE = '[WARN] Log output truncated';

export interface ScriptConsole {
  log(...args: unknown[]): void;
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

/** JSON text of one argument; what JSON cannot write (cycles, BigInt) is written as String(value). */
export function serializeArgument(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? '' : text;
  } catch {
    try {
      return String(value);
    } catch {
      return Object.prototype.toString.call(value);
    }
  }
}

/** Appends to `logs`; past the line or size limit one warning line is added and the rest dropped. */
export function createScriptConsole(logs: string[]): ScriptConsole {
  let chars = 0;
  let truncated = false;
  const write = (prefix: string, args: unknown[]) => {
    if (truncated) return;
    const line = prefix + args.map(serializeArgument).join(' ');
    if (logs.length >= MAX_LOG_LINES || chars + line.length > MAX_LOG_CHARS) {
      truncated = true;
      logs.push(TRUNCATED_LINE);
      return;
    }
    chars += line.length;
    logs.push(line);
  };
  return {
    log: (...args) => write('', args),
    info: (...args) => write('[INFO] ', args),
    warn: (...args) => write('[WARN] ', args),
    error: (...args) => write('[ERROR] ', args),
  };
}
