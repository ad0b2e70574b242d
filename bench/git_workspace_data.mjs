// The workspace both git-folder export benchmarks sync: 20 collections of 50 requests (10 in a
// folder each) and 10 environments of 20 variables.
export function workspaceData(workspaceId) {
  const collections = [];
  for (let c = 0; c < 20; c++) {
    const requests = [];
    const folder = { id: `f${c}`, name: `Folder ${c}`, folders: [], requests: [] };
    for (let r = 0; r < 50; r++) {
      const req = {
        id: `c${c}-r${r}`,
        name: `Request ${r} of collection ${c}`,
        method: r % 3 ? 'GET' : 'POST',
        url: `https://api.example.test/v1/things/${r}?page=1&token=t${r}`,
        params: [{ id: `p${r}`, key: 'page', value: '1', enabled: true }],
        headers: [
          { id: `h${r}`, key: 'Authorization', value: `Bearer s${r}`, enabled: true },
          { id: `a${r}`, key: 'Accept', value: 'application/json', enabled: true },
        ],
        body: r % 3 ? { type: 'none' } : { type: 'raw', raw: JSON.stringify({ name: `thing ${r}`, tags: ['a', 'b'], n: r }) },
        updatedAt: 1,
      };
      (r < 10 ? folder.requests : requests).push(req);
    }
    collections.push({ id: `c${c}`, name: `Collection ${c}`, workspaceId, requests, folders: [folder], updatedAt: 1 });
  }
  const environments = Array.from({ length: 10 }, (_, e) => ({
    id: `e${e}`,
    name: `Env ${e}`,
    workspaceId,
    variables: Array.from({ length: 20 }, (_, v) => ({ id: `v${e}-${v}`, key: `k${v}`, value: `value ${v}`, type: v % 5 ? 'default' : 'secret', enabled: true })),
  }));
  return { collections, environments };
}
