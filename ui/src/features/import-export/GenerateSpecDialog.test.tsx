// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { parse as parseYaml } from 'yaml';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import type { Collection } from '../../model/types';

const saved: { content: string; defaultPath: string }[] = [];
let answer: { success: boolean; filePath: string | null; canceled?: boolean; error?: string } = { success: true, filePath: '/tmp/x.yaml' };
vi.mock('../../bridge/saveFile', () => ({
  saveThroughDialog: async (req: { content: string; defaultPath: string }) => {
    saved.push(req);
    return answer;
  },
}));

const { GenerateSpecDialog } = await import('./GenerateSpecDialog');

const collection: Collection = {
  id: 'c1',
  name: 'Payments',
  workspaceId: 'ws',
  requests: [{ id: 'r', name: 'Pay', method: 'POST', url: 'https://pay.test/charges', params: [], headers: [], body: { type: 'none' } }],
  folders: [],
};

afterEach(() => {
  cleanup();
  saved.length = 0;
});

describe('Generate Specification dialog', () => {
  test('saves the chosen version and format under the name given, then closes', async () => {
    const toasts: ToastEvent[] = [];
    const off = subscribeToasts((t) => toasts.push(t));
    const onClose = vi.fn();
    answer = { success: true, filePath: '/tmp/openapi.yaml' };
    render(<GenerateSpecDialog collection={collection} onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: 'Generate Specification from Payments' })).toBeTruthy();
    const name = screen.getByLabelText('Name this spec') as HTMLInputElement;
    expect(name.value).toBe('Payments');
    await userEvent.clear(name);
    await userEvent.type(name, 'Pay API');
    await userEvent.selectOptions(screen.getByLabelText('Type'), 'OpenAPI 2.0');
    await userEvent.click(screen.getByRole('button', { name: 'Generate specification' }));
    expect(saved).toHaveLength(1);
    expect(saved[0].defaultPath).toMatch(/^openapi-pay_api-.*\.yaml$/);
    expect(parseYaml(saved[0].content)).toMatchObject({ swagger: '2.0', info: { title: 'Pay API' }, host: 'pay.test' });
    expect(toasts.map((t) => t.text)).toEqual(['Specification saved to /tmp/openapi.yaml']);
    expect(onClose).toHaveBeenCalled();
    off();
  });

  test('a blank name cannot be submitted; a cancelled save says nothing; a failure says why', async () => {
    const toasts: ToastEvent[] = [];
    const off = subscribeToasts((t) => toasts.push(t));
    const onClose = vi.fn();
    render(<GenerateSpecDialog collection={{ ...collection, name: '' }} onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: 'Generate Specification from Untitled Collection' })).toBeTruthy();
    const name = screen.getByLabelText('Name this spec') as HTMLInputElement;
    expect(name.value).toBe('My API');
    await userEvent.clear(name);
    expect((screen.getByRole('button', { name: 'Generate specification' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(name, 'X');
    answer = { success: false, filePath: null, canceled: true };
    await userEvent.click(screen.getByRole('button', { name: 'Generate specification' }));
    expect(toasts).toEqual([]);
    answer = { success: false, filePath: null, error: 'Permission denied (os error 13)' };
    await userEvent.click(screen.getByRole('button', { name: 'Generate specification' }));
    expect(toasts.map((t) => t.text)).toEqual(['Generation failed: Permission denied (os error 13)']);
    expect(onClose).not.toHaveBeenCalled();
    off();
  });
});
