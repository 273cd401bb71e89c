// A plain SVG bar chart of benchmark results: one panel per function, one
// group per encoding at one size, bars for strictcodec, the best correct
// peer and the floor on a logarithmic MB/s axis.

const COLORS = { own: '#2b6cb0', peer: '#dd8a2b', floor: '#9aa0a6', wrong: '#c53030' };

const escape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function fmt(mbps) {
  return mbps >= 100 ? mbps.toFixed(0) : mbps >= 10 ? mbps.toFixed(1) : mbps.toFixed(2);
}

// rows: [{ fn, id, size, results: { name: { mbps, fault } } }]
export function renderChart(rows, { title, bestPeer, floorOf, size } = {}) {
  const sizes = [...new Set(rows.map((r) => r.size))];
  const chosen = size ?? (sizes.includes('4KiB') ? '4KiB' : sizes[0]);
  const fns = ['decode', 'encode', 'encodeWithBuffer'].filter((fn) => rows.some((r) => r.fn === fn && r.size === chosen));

  const plotted = (r) => [r.results.strictcodec, bestPeer(r.fn, r.results)?.m, r.results[floorOf[r.fn]]].filter(Boolean);
  const values = rows.filter((r) => r.size === chosen && fns.includes(r.fn)).flatMap((r) => plotted(r).map((m) => m.mbps));
  const lo = 10 ** Math.floor(Math.log10(Math.max(0.1, Math.min(...values))));
  const hi = 10 ** Math.ceil(Math.log10(Math.max(...values)));
  const labelW = 150;
  const plotW = 560;
  const barH = 9;
  const groupH = barH * 3 + 10;
  const x = (v) => labelW + plotW * (Math.log10(Math.max(v, lo)) - Math.log10(lo)) / (Math.log10(hi) - Math.log10(lo));

  const parts = [];
  let y = 46;
  for (const fn of fns) {
    const fnRows = rows.filter((r) => r.fn === fn && r.size === chosen);
    parts.push(`<text x="8" y="${y}" font-weight="bold">${escape(fn)} (${escape(chosen)})</text>`);
    y += 10;
    const top = y;
    for (const r of fnRows) {
      const own = r.results.strictcodec;
      const best = bestPeer(fn, r.results);
      const floor = r.results[floorOf[fn]];
      parts.push(`<text x="${labelW - 6}" y="${y + groupH / 2}" text-anchor="end">${escape(r.id)}</text>`);
      const bars = [
        { m: own, color: own.fault ? COLORS.wrong : COLORS.own, text: own.fault ? `${fmt(own.mbps)} ✗ wrong` : fmt(own.mbps) },
        best ? { m: best.m, color: COLORS.peer, text: `${fmt(best.m.mbps)} ${best.name}` } : null,
        floor ? { m: floor, color: COLORS.floor, text: fmt(floor.mbps) } : null,
      ];
      bars.forEach((b, i) => {
        if (!b) return;
        const by = y + 2 + i * barH;
        const w = Math.max(1, x(b.m.mbps) - labelW);
        parts.push(`<rect x="${labelW}" y="${by}" width="${w.toFixed(1)}" height="${barH - 1}" fill="${b.color}"/>`);
        parts.push(`<text x="${(labelW + w + 4).toFixed(1)}" y="${by + barH - 1.5}" font-size="9">${escape(b.text)}</text>`);
      });
      y += groupH;
    }
    for (let v = lo; v <= hi; v *= 10) {
      const gx = x(v).toFixed(1);
      parts.push(`<line x1="${gx}" y1="${top}" x2="${gx}" y2="${y}" stroke="#ddd"/>`);
      parts.push(`<text x="${gx}" y="${y + 11}" font-size="9" text-anchor="middle">${v >= 1 ? v : v.toFixed(1)}</text>`);
    }
    y += 30;
  }
  const width = labelW + plotW + 140;
  const legend = [['strictcodec', COLORS.own], ['strictcodec, wrong result', COLORS.wrong],
    ['best correct peer', COLORS.peer], ['floor', COLORS.floor]]
    .map(([name, color], i) => `<rect x="${8 + i * 170}" y="22" width="10" height="10" fill="${color}"/>` +
      `<text x="${22 + i * 170}" y="31">${escape(name)}</text>`).join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${y}" viewBox="0 0 ${width} ${y}" ` +
    `font-family="sans-serif" font-size="11">\n<rect width="100%" height="100%" fill="white"/>\n` +
    `<text x="8" y="14" font-weight="bold">${escape(title ?? 'strictcodec benchmark')} — MB/s, log scale</text>\n` +
    `${legend}\n${parts.join('\n')}\n</svg>\n`;
}
