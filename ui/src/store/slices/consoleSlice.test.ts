import { describe, expect, it } from 'vitest';
import reducer, { addLog, clearLogs, consoleLogView, initialConsoleState, updateLog, type ConsoleState } from './consoleSlice';

const add = (state: ConsoleState, message: string, requestId?: string) => reducer(state, addLog({ level: 'INFO', message, requestId }));

describe('console log of thousands of entries', () => {
  it('keeps every entry in order across many writes, and earlier states as they were', () => {
    let state = initialConsoleState;
    const states: ConsoleState[] = [];
    for (let i = 0; i < 1300; i++) {
      state = add(state, `m${i}`, `r${i}`);
      if (i % 250 === 0) states.push(state);
    }
    expect(state.logs).toHaveLength(1300);
    expect(state.logs.map((l) => l.message)).toEqual(Array.from({ length: 1300 }, (_, i) => `m${i}`));
    states.forEach((s, k) => expect(s.logs.map((l) => l.message)).toEqual(Array.from({ length: k * 250 + 1 }, (_, i) => `m${i}`)));
    // The same list for the same state, read twice.
    expect(state.logs).toBe(state.logs);
  });

  it('updates the last entry of a request wherever it is, leaving the state before unchanged', () => {
    let state = initialConsoleState;
    for (let i = 0; i < 700; i++) state = add(state, `m${i}`, i === 10 || i === 20 ? 'x' : `r${i}`);
    const before = state;
    state = reducer(state, updateLog({ requestId: 'x', updates: { statusCode: 204 } }));
    expect(state.logs[20].statusCode).toBe(204);
    expect(state.logs[10].statusCode).toBeUndefined();
    expect(before.logs[20].statusCode).toBeUndefined();
    expect(state.logs).toHaveLength(700);
    state = reducer(state, updateLog({ requestId: 'r699', updates: { statusCode: 500 } }));
    expect(state.logs[699].statusCode).toBe(500);
    expect(Object.isFrozen(state.logs[699])).toBe(true);
  });

  it('its view reads the same entries as the list, from the end too', () => {
    let state = initialConsoleState;
    for (let i = 0; i < 600; i++) state = add(state, `m${i}`);
    const view = consoleLogView(state);
    expect(view).toBe(consoleLogView(state));
    expect(view.length).toBe(600);
    expect(Array.from({ length: 600 }, (_, i) => view.at(i))).toEqual(state.logs);
    expect(view.at(-1)?.message).toBe('m599');
    expect(view.at(600)).toBeUndefined();
    // A state made outside the slice reads the same way.
    const plain = { logs: state.logs.slice(0, 3) };
    expect(consoleLogView(plain).at(2)?.message).toBe('m2');
    state = reducer(plain, addLog({ level: 'WARN', message: 'w' }));
    expect(state.logs.map((l) => l.message)).toEqual(['m0', 'm1', 'm2', 'w']);
  });

  it('clearing empties the log, and writes go on from there', () => {
    let state = initialConsoleState;
    for (let i = 0; i < 300; i++) state = add(state, `m${i}`);
    state = reducer(state, clearLogs());
    expect(state.logs).toEqual([]);
    expect(consoleLogView(state).length).toBe(0);
    state = add(state, 'again');
    expect(state.logs.map((l) => l.message)).toEqual(['again']);
  });
});
