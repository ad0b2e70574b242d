import { useState } from 'react';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';
import { saveResponseExample, storeComposer, useAppDispatch } from '../../store';
import { newId } from '../../model/ids';
import type { Request } from '../../model/types';
import type { NormalizedResponse } from '../../request/responseTypes';

export function SaveExampleDialog({ request, response, onClose }: { request: Request; response: NormalizedResponse; onClose: () => void }) {
  const dispatch = useAppDispatch();
  const [name, setName] = useState(`${response.status} ${response.statusText ?? ''}`.trim());
  const save = async () => {
    let resolvedUrl: string | undefined;
    try {
      resolvedUrl = String(await (await dispatch(storeComposer())).buildRequestUrl(request, null, [], {}));
    } catch {
      resolvedUrl = undefined;
    }
    const example = {
      id: newId(),
      name: name.trim() || `${response.status} ${response.statusText ?? ''}`.trim(),
      request: {
        method: request.method,
        url: request.url,
        ...(resolvedUrl ? { resolvedUrl } : {}),
        headers: request.headers,
        params: request.params,
        body: request.body,
      },
      response: {
        status: response.status,
        statusText: response.statusText ?? '',
        time: response.time ?? 0,
        size: response.size ?? 0,
        headers: (response.headers ?? {}) as Record<string, string>,
        body: response.body,
      },
      savedAt: Date.now(),
    };
    dispatch(saveResponseExample({ requestId: request.id, example }));
    notify.success('Response saved as example');
    onClose();
  };
  return (
    <Dialog
      open
      onClose={onClose}
      ariaLabel="Save Response Example"
      title="Save Response Example"
      closeLabel="Close"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" onClick={save}>
            Save
          </Button>
        </>
      }
    >
      <label className="resp-field">
        <span>Example name</span>
        <input
          className="resp-input"
          aria-label="Example name"
          autoFocus
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void save();
            }
          }}
        />
      </label>
    </Dialog>
  );
}
