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

// The log grows by an entry or two per request; a draft of the whole list would be walked entry by
// entry on every write, so writes build the next list directly (a plain copy) in a frozen slice
// object, which the draft machinery takes as it is. The list is never changed in place.
function baseLogs(state: ConsoleState): ConsoleEntry[] {
  return (original(state) ?? state).logs;
}

function withLogs(state: ConsoleState, logs: ConsoleEntry[]): ConsoleState {
  return Object.freeze({ ...(original(state) ?? state), logs });
}

const consoleSlice = createSlice({
  name: 'console',
  initialState: initialConsoleState,
  reducers: {
    addLog: {
      reducer(state, action: PayloadAction<ConsoleEntry>) {
        // A copy and a push: the engine copies a whole array at once, where concat goes entry by entry
        // (about ten times as long for a log of 10,000).
        const logs = baseLogs(state).slice();
        logs.push(Object.freeze(action.payload));
        return withLogs(state, logs);
      },
      prepare(fields: ConsoleEntryFields) {
        const now = new Date();
        return {
          payload: { ...fields, id: joined(`log-${now.getTime()}-${Math.random()}`), timestamp: consoleTimestamp(now) },
        };
      },
    },
    updateLog(state, action: PayloadAction<{ requestId: string; updates: Partial<ConsoleEntryFields> }>) {
      const logs = baseLogs(state);
      for (let i = logs.length - 1; i >= 0; i--) {
        if (logs[i].requestId === action.payload.requestId) {
          const next = logs.slice();
          next[i] = Object.freeze({ ...logs[i], ...action.payload.updates });
          return withLogs(state, next);
        }
      }
      return undefined;
    },
    clearLogs(state) {
      state.logs = [];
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
