// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore } from '../../store/store';
import { importCollection } from '../../store';
import { newCollection, newHttpRequest } from '../../model/defaults';
import GlobalSearch from './GlobalSearch';

// jsdom lays nothing out.
Element.prototype.scrollIntoView ??= function () {};

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup() {
  const store = createAppStore();
  const ws = store.getState().workspaces.activeId;
  store.dispatch(
    importCollection(
      newCollection(ws, {
        name: 'Users API',
        requests: [newHttpRequest({ name: 'Get Users', url: 'https://api.test/users' }), newHttpRequest({ name: 'gtus status', method: 'POST' })],
      }),
    ),
  );
  const onOpenRequest = vi.fn();
  const onClose = vi.fn();
  render(
    <Provider store={store}>
      <GlobalSearch onClose={onClose} onOpenRequest={onOpenRequest} onOpenCollection={() => {}} />
    </Provider>,
  );
  return { onOpenRequest, onClose, field: screen.getByRole('combobox', { name: 'Search requests, collections, URLs…' }) };
}

describe('GlobalSearch', () => {
  it('lists collections when empty, debounces typing behind a skeleton, ranks, and opens with Enter', () => {
    vi.useFakeTimers();
    const { field, onOpenRequest, onClose } = setup();
    expect(screen.getByText('Collections')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'gtus' } });
    expect(screen.getByLabelText('Searching').querySelectorAll('.skeleton-row')).toHaveLength(3);
    act(() => vi.advanceTimersByTime(119));
    expect(screen.queryByRole('option')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const options = screen.getAllByRole('option');
    // The seed collection's "Get Countries" also holds g, t, u, s in order; its collection sorts first.
    expect(options.map((o) => o.querySelector('.search-row-name')?.textContent)).toEqual(['gtus status', 'Get Countries', 'Get Users']);
    expect(options[0]!.querySelector('mark')?.textContent).toBe('gtus');
    expect(options[2]!.querySelector('mark')).toBeNull();
    expect(options[2]!.textContent).toContain('Users API');
    expect(screen.getByText('3 results')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(options[2]!.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(options[0]!.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onOpenRequest).toHaveBeenCalledWith(expect.objectContaining({ name: 'Get Users' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('says when nothing matches and clears', () => {
    vi.useFakeTimers();
    const { field } = setup();
    fireEvent.change(field, { target: { value: 'zzqq' } });
    act(() => vi.advanceTimersByTime(120));
    expect(screen.getByText('No results for “zzqq”')).toBeTruthy();
    expect(screen.getByText('0 results')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect((field as HTMLInputElement).value).toBe('');
    expect(screen.getByText('Collections')).toBeTruthy();
  });
});
