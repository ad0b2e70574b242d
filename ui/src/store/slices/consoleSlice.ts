import { createSlice, original, type Dispatch, type PayloadAction } from '@reduxjs/toolkit';

import type { ConsoleEntry, ConsoleEntryFields } from '../../model/console';
import type { ConsoleSink } from '../../request/console/logging';

export type { ConsoleLevel, ConsoleEntry, ConsoleEntryFields } from '../../model/console';

export interface ConsoleState {
  logs: ConsoleEntry[];
}

export const initialConsoleState: ConsoleState = { logs: [] };

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

// A text joined from pieces is kept by the engine as the pieces until it is first read: for the id and
// time of every one of thousands of entries that is several small texts each. They are kept as one
// text of their own instead.
const joined = (text: string): string => JSON.parse(JSON.stringify(text)) as string;

/** Local time as HH:MM:SS.mmm. */
export function consoleTimestamp(date: Date): string {
  return joined(`${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`);
}

// The log grows by an entry or two per request, thousands in a long collection run. Each state keeps
// it as full pieces of PIECE entries shared with the states before it, and a short last piece, so a
// write copies at most one piece (and, once per piece, the list of pieces) instead of the whole log.
// The flat `logs` list is made from the pieces the first time a state's list is read, and kept.
const PIECE = 256;

interface Pieces {
  readonly full: readonly (readonly ConsoleEntry[])[];
  readonly last: readonly ConsoleEntry[];
  readonly length: number;
}

/** The entries of a state read one by one, without making the flat list. */
export interface ConsoleLogView {
  readonly length: number;
  at(i: number): ConsoleEntry | undefined;
}

const piecesOf = new WeakMap<ConsoleState, Pieces>();

function piecesFromList(logs: readonly ConsoleEntry[]): Pieces {
  const full: ConsoleEntry[][] = [];
  let i = 0;
  for (; i + PIECE <= logs.length; i += PIECE) full.push(logs.slice(i, i + PIECE));
  return { full, last: logs.slice(i), length: logs.length };
}

/** A state's pieces; a state made outside these reducers (a loaded or test state) is cut once. */
function piecesFor(state: ConsoleState): Pieces {
  let p = piecesOf.get(state);
  if (!p) {
    p = piecesFromList(state.logs);
    piecesOf.set(state, p);
  }
  return p;
}

function basePieces(state: ConsoleState): Pieces {
  return piecesFor((original(state) ?? state) as ConsoleState);
}

function entryAt(p: Pieces, i: number): ConsoleEntry | undefined {
  if (i < 0 || i >= p.length) return undefined;
  const k = Math.floor(i / PIECE);
  return k < p.full.length ? p.full[k][i % PIECE] : p.last[i - p.full.length * PIECE];
}

// A frozen slice object, which the draft machinery takes as it is; its list is only ever replaced.
function withPieces(p: Pieces): ConsoleState {
  let flat: ConsoleEntry[] | null = null;
  const next = Object.freeze({
    get logs(): ConsoleEntry[] {
      flat ??= Object.freeze(p.full.flat().concat(p.last)) as ConsoleEntry[];
      return flat;
    },
  });
  piecesOf.set(next, p);
  return next;
}

const views = new WeakMap<ConsoleState, ConsoleLogView>();

/** The entries of a console state, read without copying the log; the same view for the same state. */
export function consoleLogView(state: ConsoleState): ConsoleLogView {
  let v = views.get(state);
  if (!v) {
    const pieces = piecesFor(state);
    v = Object.freeze({ length: pieces.length, at: (i: number) => entryAt(pieces, i < 0 ? pieces.length + i : i) });
    views.set(state, v);
  }
  return v;
}

const consoleSlice = createSlice({
  name: 'console',
  initialState: initialConsoleState,
  reducers: {
    addLog: {
      reducer(state, action: PayloadAction<ConsoleEntry>) {
        const p = basePieces(state);
        const entry = Object.freeze(action.payload);
        if (p.last.length < PIECE) return withPieces({ full: p.full, last: [...p.last, entry], length: p.length + 1 });
        return withPieces({ full: [...p.full, p.last], last: [entry], length: p.length + 1 });
      },
      prepare(fields: ConsoleEntryFields) {
        const now = new Date();
        return {
          payload: { ...fields, id: joined(`log-${now.getTime()}-${Math.random()}`), timestamp: consoleTimestamp(now) },
        };
      },
    },
    updateLog(state, action: PayloadAction<{ requestId: string; updates: Partial<ConsoleEntryFields> }>) {
      const p = basePieces(state);
      const { requestId, updates } = action.payload;
      for (let i = p.length - 1; i >= 0; i--) {
        const entry = entryAt(p, i)!;
        if (entry.requestId !== requestId) continue;
        const changed = Object.freeze({ ...entry, ...updates });
        const k = Math.floor(i / PIECE);
        if (k >= p.full.length) {
          const last = p.last.slice();
          last[i - p.full.length * PIECE] = changed;
          return withPieces({ full: p.full, last, length: p.length });
        }
        const piece = p.full[k].slice();
        piece[i % PIECE] = changed;
        const full = p.full.slice();
        full[k] = piece;
        return withPieces({ full, last: p.last, length: p.length });
      }
      return undefined;
    },
    clearLogs() {
      return withPieces({ full: [], last: [], length: 0 });
    },
  },
});

export const { addLog, updateLog, clearLogs } = consoleSlice.actions;
export default consoleSlice.reducer;

/** The console slice as the send path's console sink: entries become `addLog` and `updateLog` actions. */
export function consoleSinkFor(dispatch: Dispatch): ConsoleSink {
  return {
    add: (fields) => dispatch(addLog(fields)),
    update: (requestId, updates) => dispatch(updateLog({ requestId, updates })),
  };
}
