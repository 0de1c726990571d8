# Sourced by the download benchmarks: `start_nginx WORK PORT` serves WORK/www on
# 127.0.0.1:PORT with sendfile, keeping its pid in WORK/nginx.pid and everything else in
# WORK/logs; `stop_nginx WORK` ends it.
start_nginx() {
  mkdir -p "$1/www" "$1/logs"
  cat > "$1/nginx.conf" <<CONF
daemon on;
pid $1/nginx.pid;
error_log $1/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $1/logs;
  proxy_temp_path $1/logs;
  fastcgi_temp_path $1/logs;
  uwsgi_temp_path $1/logs;
  scgi_temp_path $1/logs;
  server { listen 127.0.0.1:$2; root $1/www; }
}
CONF
  nginx -c "$1/nginx.conf" -p "$1"
}

stop_nginx() {
  kill "$(cat "$1/nginx.pid" 2>/dev/null)" 2>/dev/null || true
}
