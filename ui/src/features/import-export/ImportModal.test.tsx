// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Provider } from 'react-redux';
import { createAppStore } from '../../store/store';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import ImportModal from './ImportModal';

afterEach(cleanup);

function setup() {
  const store = createAppStore();
  const onClose = vi.fn();
  const toasts: ToastEvent[] = [];
  const off = subscribeToasts((t) => toasts.push(t));
  render(
    <Provider store={store}>
      <ImportModal onClose={onClose} />
    </Provider>,
  );
  return { store, onClose, toasts, off };
}

describe('import dialog', () => {
  test('pasting a cURL command detects it, suggests a name and imports into a new collection', async () => {
    const { store, onClose, toasts, off } = setup();
    expect(screen.getByRole('dialog', { name: 'Import' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Import' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('tab', { name: 'Paste text' }));
    const box = screen.getByLabelText('Import content');
    await userEvent.click(box);
    await userEvent.paste("curl -X POST 'https://api.test/v1/orders' -H 'Content-Type: application/json' -d '{\"a\":1}'");
    expect(screen.getByRole('status').textContent).toBe('cURL detected');
    expect((screen.getByLabelText('Request name') as HTMLInputElement).value).toBe('orders');
    const before = store.getState().collections.collections.length;
    await userEvent.click(screen.getByRole('button', { name: 'Import' }));
    const all = store.getState().collections.collections;
    expect(all.length).toBe(before + 1);
    const made = all[all.length - 1];
    expect(made.workspaceId).toBe(store.getState().workspaces.activeId);
    expect(made.requests[0]).toMatchObject({ name: 'orders', method: 'POST', url: 'https://api.test/v1/orders' });
    expect(toasts.map((t) => t.text)).toEqual([`Imported "${made.name}".`]);
    expect(onClose).toHaveBeenCalled();
    off();
  });

  test('a format chosen by hand overrides; a failing import keeps the dialog and its content', async () => {
    const { store, onClose, toasts, off } = setup();
    await userEvent.click(screen.getByRole('tab', { name: 'Paste text' }));
    await userEvent.click(screen.getByLabelText('Import content'));
    await userEvent.paste('{"item": []}');
    expect(screen.getByRole('status').textContent).toBe('Format not detected — select manually');
    await userEvent.click(screen.getByRole('button', { name: /^Postman/ }));
    expect(screen.getByRole('status').textContent).toBe('Postman detected (overridden)');
    const before = store.getState().collections;
    await userEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(toasts.map((t) => t.text)).toEqual(['Import failed: Not a valid Postman collection']);
    expect(store.getState().collections).toBe(before);
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Import content') as HTMLTextAreaElement).value).toBe('{"item": []}');
    await userEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect((screen.getByLabelText('Import content') as HTMLTextAreaElement).value).toBe('');
    off();
  });

  test('an own request export offers the target collection', async () => {
    const { store, toasts, off } = setup();
    const target = store.getState().collections.collections[0];
    await userEvent.click(screen.getByRole('tab', { name: 'Paste text' }));
    await userEvent.click(screen.getByLabelText('Import content'));
    await userEvent.paste(JSON.stringify({ version: 1, type: 'request', collectionId: 'x', request: { name: 'R', url: 'https://a.test' } }));
    expect(screen.getByRole('status').textContent).toBe('Tolvek detected');
    await userEvent.selectOptions(screen.getByLabelText('Target collection'), target.name);
    await userEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(toasts.map((t) => t.text)).toEqual([`Imported request into "${target.name}".`]);
    const after = store.getState().collections.collections.find((c) => c.id === target.id)!;
    expect(after.requests.some((r) => r.name === 'R')).toBe(true);
    off();
  });
});
