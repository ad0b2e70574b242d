// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore, openTabNew, setResponseFilterQuery, setResponseFilterVisible } from '../../store';
import { ResponseView } from './ResponseView';
import { timingBars } from './ResponseMeta';

afterEach(cleanup);

function mount(response: Record<string, unknown> | null, tab: Record<string, unknown> = {}) {
  const store = createAppStore();
  store.dispatch(openTabNew({ id: 'r', name: 'R', method: 'GET', url: 'http://x/', params: [], headers: [], body: { type: 'none' } }));
  const tabId = store.getState().tabs.activeTabId!;
  store.dispatch({ type: 'tabs/replaceTabsState', payload: { ...store.getState().tabs, tabsById: { [tabId]: { ...store.getState().tabs.tabsById[tabId], response, ...tab } } } });
  render(
    <Provider store={store}>
      <ResponseView tabId={tabId} />
    </Provider>,
  );
  return { store, tabId };
}

const base = { ok: true, status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' }, body: 'hi', time: 5, size: 2 };

describe('response view states', () => {
  it.each([
    [{ loading: true }, 'Waiting for response from the server.'],
    [{ error: 'Request timed out after 5 ms' }, 'Could not get response'],
    [{}, 'Send a request to see the response'],
  ])('%j', (tab, textShown) => {
    mount(null, tab);
    expect(screen.getByText(textShown)).toBeTruthy();
  });
});

describe('tabs by their conditions', () => {
  it.each([
    ['plain', base, ['Body', 'Headers1']],
    ['with cookies', { ...base, headers: { 'set-cookie': ['a=1', 'junk'] } }, ['Body', 'Headers1', 'Cookies2']],
    ['with a redirect', { ...base, redirectChain: [{ statusCode: 301, redirectUrl: 'http://y/' }], redirectHops: [{ url: 'http://x/', statusCode: 301, headers: {} }] }, ['Body', 'Headers1', 'Timeline']],
    ['with test results', { ...base, testResults: { tests: [] } }, ['Body', 'Headers1', 'Test Results']],
  ])('%s', (_n, response, tabs) => {
    mount(response);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(tabs);
  });

  it('status colours by class', () => {
    mount({ ...base, status: 404, statusText: 'Not Found' });
    expect(screen.getByLabelText('Status').className).toContain('resp-status-client-error');
  });
});

describe('cookies and the timeline', () => {
  it('parses Set-Cookie texts with tough-cookie and shows the unparsed ones raw', () => {
    mount({ ...base, headers: { 'set-cookie': ['sid=1; Path=/p; HttpOnly; Expires=Wed, 01 Jan 2031 00:00:00 GMT', 'junk'] } });
    fireEvent.click(screen.getByRole('tab', { name: /Cookies/ }));
    const rows = within(screen.getByRole('table', { name: 'Response cookies' })).getAllByRole('row');
    expect(rows[1].textContent).toBe('sid1(host-only)/p2031-01-01T00:00:00.000ZYesNo');
    expect(rows[2].textContent).toBe('(unparsed)junk');
  });

  it('pairs hop cookies by URL: only the second hop shows them', () => {
    mount({
      ...base,
      finalUrl: 'http://c/end',
      redirectChain: [
        { statusCode: 301, redirectUrl: 'http://b/' },
        { statusCode: 302, redirectUrl: 'http://c/end' },
      ],
      redirectHops: [
        { url: 'http://a/', statusCode: 301, headers: { location: 'http://b/' } },
        { url: 'http://b/', statusCode: 302, headers: {} },
      ],
      redirectCookies: [{ url: 'http://b/', cookies: ['x=1', 'y=2'] }],
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Timeline' }));
    const entries = screen.getAllByRole('button', { name: /^Hop/ });
    expect(entries.map((e) => e.textContent)).toEqual(['Hop 1 Redirect301Location: b/', 'Hop 2 Redirect302Location: c/end', 'Hop 3 Final200Final URL: c/end']);
    fireEvent.click(entries[0]);
    fireEvent.click(entries[1]);
    const bodies = document.querySelectorAll('.resp-timeline-body');
    expect(bodies[0].textContent).not.toContain('Cookies (');
    expect(bodies[1].textContent).toContain('Cookies (2)');
    expect(bodies[1].textContent).toContain('No response headers captured for this hop.');
  });
});

describe('timing breakdown', () => {
  it('stacks the phases and leaves TLS out for http', () => {
    const t = { dnsMs: 2, tcpMs: 3, tlsMs: 4, ttfbMs: 20, downloadMs: 10, totalMs: 30 };
    expect(timingBars(t, 'http://x/').bars.map((b) => [b.label, b.ms, b.offset])).toEqual([
      ['DNS Lookup', 2, 0],
      ['TCP Handshake', 3, 2],
      ['Waiting (TTFB)', 15, 5],
      ['Download', 10, 20],
    ]);
    expect(timingBars(t, 'https://x/').bars.map((b) => b.label)).toContain('SSL Handshake');
    expect(timingBars({ ttfbMs: 1, downloadMs: 0, totalMs: 1000 }, 'http://x/').bars[1].widthPct).toBe(1);
  });
});

describe('binary bodies', () => {
  it('a base64 body is shown as bytes, never as its base64 text by default', () => {
    mount({ ...base, headers: { 'content-type': 'application/octet-stream' }, body: { type: 'base64', data: btoa('\x00\x01AB') } });
    expect(screen.getByRole('button', { name: 'Hex' }).getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelector('.resp-editor')?.textContent).toContain('00 01 41 42');
  });
});

describe('the pane across sends', () => {
  const setTab = (store: ReturnType<typeof mount>['store'], tabId: string, fields: Record<string, unknown>) =>
    act(() => {
      const tabs = store.getState().tabs;
      store.dispatch({ type: 'tabs/replaceTabsState', payload: { ...tabs, tabsById: { [tabId]: { ...tabs.tabsById[tabId], ...fields } } } });
    });
  const editorText = () => [...document.querySelectorAll('.resp-editor .cm-line')].map((l) => l.textContent).join('\n');

  it('keeps the editor while the next send runs, shows the loading state, then the new body in the same editor', () => {
    const { store, tabId } = mount({ ...base, body: 'first' });
    const editor = document.querySelector('.resp-editor .cm-editor');
    expect(editorText()).toBe('first');
    // Over the kept response the loading state is mounted beforehand and only shown for the send.
    const veil = screen.getByText('Waiting for response from the server.').parentElement;
    expect(veil?.getAttribute('aria-hidden')).toBe('true');
    setTab(store, tabId, { loading: true, response: null });
    expect(screen.getByRole('status')).toBe(veil);
    expect(screen.getByText('Waiting for response from the server.')).toBeTruthy();
    expect((document.querySelector('.resp-pane[role="region"]') as HTMLElement).hidden).toBe(true);
    setTab(store, tabId, { loading: false, response: { ...base, body: 'second', time: 7 } });
    // The loading state stays mounted over the pane, unseen and out of the accessibility tree.
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByText('Waiting for response from the server.').closest('[aria-hidden="true"]')).toBeTruthy();
    expect((document.querySelector('.resp-pane[role="region"]') as HTMLElement).hidden).toBe(false);
    expect(document.querySelector('.resp-editor .cm-editor')).toBe(editor);
    expect(editorText()).toBe('second');
  });

  it('a new payload closes the filter and search and drops the filter result', () => {
    const { store, tabId } = mount({ ...base, headers: { 'content-type': 'application/json' }, body: '{"a":1}' });
    act(() => {
      store.dispatch(setResponseFilterVisible({ tabId, value: true }));
      store.dispatch(setResponseFilterQuery({ tabId, value: '$.a' }));
    });
    setTab(store, tabId, { response: { ...base, headers: { 'content-type': 'application/json' }, body: '{"b":2}' } });
    expect(store.getState().responseViewState.byTabId[tabId]).toMatchObject({ filterVisible: false, filterQuery: '', activeTab: 'body' });
    expect(editorText()).toContain('"b": 2');
  });

  it('an emptied tab lets the old pane go', () => {
    const { store, tabId } = mount({ ...base, body: 'old' });
    setTab(store, tabId, { response: null });
    expect(document.querySelector('.resp-editor')).toBeNull();
    expect(screen.getByText('Send a request to see the response')).toBeTruthy();
  });
});

describe('headers tab', () => {
  it('describes known headers from the shared header table, any case', () => {
    mount({ ...base, headers: { 'CONTENT-TYPE': 'text/plain', 'x-own': '1' } });
    fireEvent.click(screen.getByRole('tab', { name: /^Headers/ }));
    const cells = [...document.querySelectorAll('th[scope="row"]')] as HTMLElement[];
    expect(cells.map((c) => [c.textContent, !!c.title])).toEqual([
      ['CONTENT-TYPE', true],
      ['x-own', false],
    ]);
    expect(cells[0].title).toMatch(/media type/i);
  });
});
